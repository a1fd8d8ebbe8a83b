#include "table/ColumnOrder.h"

#include "base/LocalTime.h"
#include "table/TableFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace kolmaro;
using kolmaro::testing::GermanSettings;

namespace {

// Order of a against b when the two are a column's only cells.
int CompareAlone(std::string_view a, std::string_view b, const RegionalSettings& rs,
                 bool autoFormat = true) {
    return ColumnOrder({a, b}, rs, autoFormat).Compare(0, 1);
}

struct PairCase {
    const char* a;
    const char* b;
    int expected;
    const char* why;
};

} // namespace

TEST(ColumnOrder, OrdersTwoCellsByTheKindTheyMakeTogether) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const PairCase cases[] = {
        {"5", "40", -1, "numbers, not text"},
        {"100", "40", 1, "numbers, not text"},
        {"-5", "3", -1, "negative number"},
        {"", "5", -1, "an empty cell comes before every number"},
        {"0", "", 1, "also before 0"},
        {"", "-5", -1, "and before negative numbers"},
        {"Never", "0", -1, "the report's Never is blank among numbers too"},
        {"", "Never", -1, "blank cells among themselves by their bytes"},
        {"5-3", "7", -1, "integer-like but no number: the column is text"},
        {"7", "5-3", 1, "the same either way round"},
        {"1,234", "5", -1, "thousands separators are not removed: text"},
        {"5", "abc", -1, "a word makes the column text"},
        {"abc", "ABC", 1, "plain ASCII goes by its bytes: capitals first"},
        {"abc", "ABD", 1, "capitals first whatever follows"},
        {"Bob", "alice", -1, "capitals first"},
        {"user_1", "userA", 1, "punctuation by its code"},
        {"Åbc", "ABD", -1, "beside other letters case does not count"},
        {"Bob", "alice é", 1, "nor here"},
        {"abc é", "ABC é", 1, "equal but for case: capitals first"},
        {"abc", "abcd", -1, "a prefix is smaller"},
        {"é", "z", -1, "e with an accent collates with e"},
        {"é", "e", 1, "the accent counts after the letter"},
        {"Never", "3/14/2005 10:22:31 AM", -1, "Never comes before every date"},
        {"3/14/2005 10:22:31 AM", "Never", 1, "either way round"},
        {"3/14/2005", "Unknown", -1, "a word makes the column text"},
        {"10/1/2005", "9/1/2004", 1, "dates, not text"},
        {"3/14/2005 10:22:31 PM", "3/14/2005 9:22:31 AM", 1, "PM after AM"},
        {"3/14/2005 12:30:00 AM", "3/14/2005 11:00:00 AM", -1, "12 AM is midnight"},
        {"3/14/2005 12:30:00 PM", "3/14/2005 1:00:00 PM", -1, "12 PM is noon"},
        {"3/14/2005", "3/14/2005 12:00:01 AM", -1, "a date alone is midnight"},
        {"3/14/2005", "3/14/2005 12:00:00 AM", 0, "the same moment"},
        {"3/14/2005 10:22:31 AM", "3/14/2005 10:22:31 AM", 0, "equal"},
        {"a/1", "b", -1, "no digit before the slash: text"},
        {"1/", "0", 1, "nothing after the slash: text"},
    };
    for (const PairCase& c : cases)
        EXPECT_EQ(CompareAlone(c.a, c.b, us), c.expected) << c.a << " vs " << c.b << ": " << c.why;
    EXPECT_EQ(CompareAlone("5", "40", us, false), 1) << "without auto format everything is text";
}

TEST(ColumnOrder, FollowsTheLocaleSeparators) {
    const RegionalSettings de = GermanSettings();
    EXPECT_EQ(CompareAlone("10,5", "9,25", de), 1) << "decimal comma";
    EXPECT_EQ(CompareAlone("1,5", "1,25", de), 1);
    EXPECT_EQ(CompareAlone("14.03.2005", "13.04.2005", de), -1) << "dotted dates are dates";
    RegionalSettings dashes;
    dashes.shortDateFormat = "dd/mm/yyyy";
    dashes.dateSeparator = '-';
    EXPECT_EQ(CompareAlone("14-03-2005", "13-04-2005", dashes), -1) << "dates with dashes";
}

TEST(ColumnOrder, DecidesTheKindOnceForTheWholeColumn) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    using K = ColumnKind;
    struct Case {
        std::vector<std::string_view> cells;
        K kind;
    };
    const Case cases[] = {
        {{"5", "", "12", "-3"}, K::Number},
        {{"1.5", "Never", "2"}, K::Number},
        {{"3/14/2005", "Never", "", "1/2/2006 10:22:31 AM"}, K::DateTime},
        {{"3/14/2005", "Never", "Unknown"}, K::Text},
        {{"3/14/2005", "5"}, K::Text},
        {{"5", "abc"}, K::Text},
        {{"", "Never"}, K::Text},
        {{}, K::Text},
        {{"Never"}, K::Text},
        {{"Smith", ""}, K::Text},
        {{"Never", "never"}, K::Text},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (std::string_view cell : c.cells)
            shown += "[" + std::string(cell) + "]";
        EXPECT_EQ(ColumnOrder(c.cells, us).Kind(), c.kind) << shown;
    }
    EXPECT_EQ(ColumnOrder({"5", "6"}, us, false).Kind(), K::Text) << "without auto format";
    EXPECT_EQ(ColumnOrder({"14.03.2005", "Never"}, GermanSettings()).Kind(), K::DateTime);
}

TEST(ColumnOrder, CollatesTextAsTheLocaleDoes) {
    struct Case {
        const char* locale;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"en_US", "Åse", "Zoe"},           // Åse with the A's
        {"nb_NO", "Zoe", "Åse"},           // Å after Z
        {"nb_NO.UTF-8", "Øystein", "Åse"}, // Ø before Å, also from a POSIX name
        {"pl_PL", "Lucyna", "Łukasz"},     // Ł after L
        {"pl_PL", "Łukasz", "Maciej"},     // and before M
        {"ja_JP", "さとう", "たなか"},     // さとう before たなか
        {"ja_JP", "Zoe", "さとう"},        // Latin before kana
        {"C", "alice", "Bob é"},           // the C locale ignores case too
        {"C.UTF-8", "émile", "Zoe"},
    };
    for (const Case& c : cases) {
        RegionalSettings rs;
        rs.collationLocale = c.locale;
        EXPECT_EQ(CompareAlone(c.before, c.after, rs), -1) << c.locale << ": " << c.before;
        EXPECT_EQ(CompareAlone(c.after, c.before, rs), 1) << c.locale << ": " << c.after;
    }
}

TEST(ColumnOrder, KeysFollowSwapsAndTheHeldKeyStays) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    ColumnOrder order({"30", "10", "20"}, us);
    order.Hold(0);
    order.Swap(0, 1);
    EXPECT_EQ(order.Compare(0, 1), -1) << "10 is now first";
    EXPECT_EQ(order.Compare(ColumnOrder::kHeld, 1), 0) << "the held key is still 30";
    EXPECT_EQ(order.Compare(2, ColumnOrder::kHeld), -1);
    EXPECT_EQ(order.Size(), 3u);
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
    EXPECT_EQ(ClassifyNumberText("1.234,5", GermanSettings()), C::DecimalLike);
    EXPECT_EQ(ClassifyNumberText("1,2,3", GermanSettings()), C::Other) << "two decimal commas";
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
