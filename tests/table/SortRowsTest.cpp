#include "table/SortRows.h"

#include "base/LocalTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

using namespace kolmaro;

namespace {

RegionalSettings German() {
    RegionalSettings rs;
    rs.shortDateFormat = "dd/mm/yyyy";
    rs.longTimeFormat = "hh:nn:ss";
    rs.dateSeparator = '.';
    rs.decimalSeparator = ',';
    rs.thousandSeparator = '.';
    return rs;
}

struct CompareCase {
    const char* a;
    const char* b;
    int expected;
    const char* why;
};

} // namespace

TEST(CompareCellTexts, FirstOperandPicksTheRule) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const CompareCase cases[] = {
        {"5", "40", -1, "numbers, not text"},
        {"100", "40", 1, "numbers, not text"},
        {"-5", "3", -1, "negative number"},
        {"", "5", -1, "an empty cell is 0 under the number rule"},
        {"0", "", 0, "an empty cell is 0 under the number rule"},
        {"5-3", "7", 0, "integer-like but not a number: equal"},
        {"7", "5-3", 0, "second operand not a number: equal"},
        {"1,234", "5", 0, "thousands separators are not removed"},
        {"5", "abc", 0, "number rule whatever the second operand"},
        {"abc", "ABC", 1, "byte order: capitals first"},
        {"ABC", "abc", -1, "byte order: capitals first"},
        {"abc", "abcd", -1, "a prefix is smaller"},
        {"\xC3\xA9", "z", 1, "bytes compare unsigned"},
        {"Never", "3/14/2005 10:22:31 AM", 1, "Never picks the text rule"},
        {"3/14/2005 10:22:31 AM", "Never", 1, "Never reads as 0 under the date-time rule"},
        {"10/1/2005", "9/1/2004", 1, "dates, not text"},
        {"3/14/2005 10:22:31 PM", "3/14/2005 9:22:31 AM", 1, "PM after AM"},
        {"3/14/2005 12:30:00 AM", "3/14/2005 11:00:00 AM", -1, "12 AM is midnight"},
        {"3/14/2005 12:30:00 PM", "3/14/2005 1:00:00 PM", -1, "12 PM is noon"},
        {"3/14/2005", "3/14/2005 12:00:01 AM", -1, "a date alone is midnight"},
        {"3/14/2005 10:22:31 AM", "3/14/2005 10:22:31 AM", 0, "equal"},
        {"a/1", "b", -1, "no digit before the slash: text"},
        {"1/", "0", 1, "nothing after the slash: text"},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(CompareCellTexts(c.a, c.b, us), c.expected)
            << c.a << " vs " << c.b << ": " << c.why;
    EXPECT_EQ(CompareCellTexts("5", "40", us, false), 1)
        << "without auto format everything is text";
}

TEST(CompareCellTexts, FollowsTheLocaleSeparators) {
    const RegionalSettings de = German();
    EXPECT_EQ(CompareCellTexts("10,5", "9,25", de), 1) << "decimal comma";
    EXPECT_EQ(CompareCellTexts("1,5", "1,25", de), 1);
    // With "." for thousands a dotted date looks decimal-like, does not read as a number, and
    // compares equal.
    EXPECT_EQ(CompareCellTexts("14.03.2005", "13.04.2005", de), 0);
    RegionalSettings dashes;
    dashes.shortDateFormat = "dd/mm/yyyy";
    dashes.dateSeparator = '-';
    EXPECT_EQ(CompareCellTexts("14-03-2005", "13-04-2005", dashes), 1) << "no slash: text";
}

TEST(ClassifyNumberText, Cases) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    using C = NumberTextClass;
    const std::pair<const char*, C> cases[] = {
        {"", C::IntegerLike},    {"123", C::IntegerLike},    {"-12", C::IntegerLike},
        {"5-3", C::IntegerLike}, {"--5", C::Other},          {"1,234", C::DecimalLike},
        {",123", C::Other},      {"1,23,4", C::DecimalLike}, {"1,2,3", C::Other},
        {"1.5", C::DecimalLike}, {"1.5.6", C::Other},        {"-1,234.5", C::DecimalLike},
        {"12a", C::Other},       {" 5", C::Other},           {"1e3", C::Other},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ClassifyNumberText(text, us), expected) << '"' << text << '"';
    EXPECT_EQ(ClassifyNumberText("1.234,5", German()), C::DecimalLike);
    EXPECT_EQ(ClassifyNumberText("1,2,3", German()), C::Other) << "two decimal commas";
}

TEST(ReadDateTimeText, ReadsWhatTheReportWritesInManyLocales) {
    struct Locale {
        const char* date;
        const char* time;
        char dateSep;
        const char* am;
        const char* pm;
    };
    const Locale locales[] = {
        {"m/d/yyyy", "h:nn:ss AMPM", '/', "AM", "PM"},
        {"dd/mm/yyyy", "hh:nn:ss", '.', "AM", "PM"},
        {"yyyy/mm/dd", "hh:nn:ss", '-', "AM", "PM"},
        {"d/m/yy", "h:nn:ss ampm", '/', "am", "pm"},
        {"yyyy/m/d", "AMPM h:nn:ss", '/', "vorm.", "nachm."},
        {"d mmm yyyy", "hh:nn:ss", '/', "AM", "PM"},
        {"dddd, mmmm d, yyyy", "h:nn:ss AMPM", '/', "AM", "PM"},
        {"yyyy\"年\"m\"月\"d\"日\"", "hh:nn:ss", '/', "AM", "PM"},
    };
    const CivilTime times[] = {
        {1970, 1, 1, 0, 0, 0, 0},     {2005, 3, 14, 10, 22, 31, 0}, {2005, 3, 14, 22, 22, 31, 0},
        {2000, 2, 29, 12, 0, 0, 0},   {2038, 1, 19, 3, 14, 7, 0},   {1999, 12, 31, 0, 30, 5, 0},
        {2012, 9, 30, 23, 59, 59, 0}, {2021, 6, 1, 0, 0, 0, 0},
    };
    for (const Locale& l : locales) {
        RegionalSettings rs;
        rs.shortDateFormat = l.date;
        rs.longTimeFormat = l.time;
        rs.dateSeparator = l.dateSep;
        rs.timeAMString = l.am;
        rs.timePMString = l.pm;
        for (const CivilTime& t : times) {
            const DateTimeValue v = EncodeDateTime(t);
            std::string text = FormatDateTime(rs.shortDateFormat, v, rs);
            if (t.hour != 0 || t.minute != 0 || t.second != 0)
                text += ' ' + FormatDateTime(rs.longTimeFormat, v, rs);
            const std::optional<DateTimeValue> read = ReadDateTimeText(text, rs);
            ASSERT_TRUE(read.has_value()) << l.date << " | " << l.time << ": " << text;
            EXPECT_DOUBLE_EQ(*read, v) << text;
        }
    }
}

TEST(ReadDateTimeText, RefusesWhatIsNoDate) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    for (const char* text : {"Never", "", "13/1/2005", "2/29/2005", "0/1/2005", "3/14",
                             "3/14/2005 25:00:00 AM", "3/14/2005 13:00:00 PM", "3/14/2005x",
                             "3/14/2005 10:22:31 AM trailing", "3/14/2005 10:61:00 AM"})
        EXPECT_FALSE(ReadDateTimeText(text, us).has_value()) << text;
    EXPECT_TRUE(ReadDateTimeText("3/14/2005  ", us).has_value()) << "trailing blanks are fine";
}

namespace {

// A table of one fixed row and two columns: the sort key and the row's original index.
std::unique_ptr<ReportTable> KeyTable(const std::vector<std::string>& keys) {
    ReportTableSettings s;
    s.colCount = 3;
    s.rowCount = static_cast<int>(keys.size()) + 1;
    auto table = std::make_unique<ReportTable>(s);
    ReportTable& t = *table;
    for (size_t i = 0; i < keys.size(); ++i) {
        t.SetCell(1, static_cast<int>(i) + 1, keys[i]);
        t.SetCell(2, static_cast<int>(i) + 1, std::to_string(i));
    }
    t.SetSortColumn(1);
    return table;
}

std::vector<std::string> Column(const ReportTable& t, int col) {
    std::vector<std::string> out;
    for (int r = t.FixedRows(); r < t.RowCount(); ++r)
        out.push_back(t.Cell(col, r));
    return out;
}

} // namespace

TEST(SortRowsByColumn, SortsWholeRowsBothWays) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const auto table = KeyTable({"40", "5", "100", "", "7"});
    ReportTable& t = *table;
    t.SetCell(1, 0, "title");
    t.ConcealColumn(2);
    t.SetRowHeight(2, 33); // the row of "5"
    SortRowsByColumn(t, us);
    EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"", "5", "7", "40", "100"}));
    EXPECT_EQ(t.Cell(1, 0), "title") << "the header row stays";
    t.RevealColumn(2);
    EXPECT_EQ(Column(t, 2), (std::vector<std::string>{"3", "1", "4", "0", "2"}))
        << "hidden cells travel with their rows";
    EXPECT_EQ(t.RowHeight(2), 33) << "heights travel with their rows";

    t.SetSortDirection(SortDirection::Descending);
    SortRowsByColumn(t, us);
    EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"100", "40", "7", "5", ""}));
}

TEST(SortRowsByColumn, CurrentRowFollowsItsRecord) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    struct Case {
        std::vector<std::string> keys;
        int currentRow;  // where the current cell is, in column 2 of a block over rows 1 and 2
        std::string key; // its record's key
        int rowAfter;
    };
    const Case cases[] = {
        {{"c", "a", "d", "b"}, 1, "c", 3},
        {{"c", "a", "d", "b"}, 2, "a", 1},
        // The current record stays where it is, the other rows of the block do not.
        {{"a", "d", "c", "b"}, 1, "a", 1},
    };
    for (const Case& c : cases) {
        const auto table = KeyTable(c.keys);
        ReportTable& t = *table;
        t.SetSelection(GridRect{1, 1, 2, 2}, 2, c.currentRow);
        SortRowsByColumn(t, us);
        EXPECT_EQ(t.CurrentRow(), c.rowAfter) << c.key;
        EXPECT_EQ(t.CurrentCol(), 2) << "the current column stays";
        EXPECT_EQ(t.Cell(1, t.CurrentRow()), c.key);
        EXPECT_EQ(t.Selection(), (GridRect{2, c.rowAfter, 2, c.rowAfter}))
            << c.key << ": the range collapses onto the cell";
    }
}

TEST(QuickSortRows, TheRuleComesFromTheFirstOperand) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const std::string d1 = "3/14/2006 10:22:31 AM", d2 = "3/14/2005 10:22:31 AM";
    struct Case {
        std::vector<std::string> keys, sorted;
    };
    const Case cases[] = {
        // The pivot "Never" sorts as text against the dates, and the dates sort by value
        // against it: each looks greater than the other, so nothing moves.
        {{d1, "Never", d2}, {d1, "Never", d2}},
        // With a date pivot the dates sort and "Never" (0) comes first.
        {{"Never", d1, d2}, {"Never", d2, d1}},
    };
    for (const Case& c : cases) {
        const auto table = KeyTable(c.keys);
        ReportTable& t = *table;
        SortRowsByColumn(t, us);
        EXPECT_EQ(Column(t, 1), c.sorted);
    }
}

TEST(QuickSortRows, EqualKeysAreNotSwapped) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const auto table = KeyTable(std::vector<std::string>(50, "same"));
    ReportTable& t = *table;
    RowSorter sorter(t, us);
    sorter.QuickSortRows(1, 1, 50);
    EXPECT_EQ(sorter.Swaps(), 0);
}

TEST(QuickSortRows, StackStaysShallowOnItsWorstInput) {
    // Rows built so that every partition's middle row holds the largest key: each step splits
    // off a single row, and recursing into the other part would nest once per row.
    const int n = 1000;
    std::vector<int> slot(n);
    std::iota(slot.begin(), slot.end(), 0);
    std::vector<int> rank(n);
    for (int last = n - 1, next = n - 1; last >= 0; --last) {
        const int middle = last / 2;
        rank[static_cast<size_t>(slot[static_cast<size_t>(middle)])] = next--;
        std::swap(slot[static_cast<size_t>(middle)], slot[static_cast<size_t>(last)]);
    }
    std::vector<std::string> keys;
    for (int k = 0; k < n; ++k)
        keys.push_back(std::to_string(rank[static_cast<size_t>(k)]));
    const auto table = KeyTable(keys);
    ReportTable& t = *table;
    const RegionalSettings us = RegionalSettings::UnitedStates();
    RowSorter sorter(t, us);
    sorter.QuickSortRows(1, 1, n);
    EXPECT_LE(sorter.MaxDepth(), 11);
    std::vector<std::string> expected;
    for (int k = 0; k < n; ++k)
        expected.push_back(std::to_string(k));
    EXPECT_EQ(Column(t, 1), expected);
}
