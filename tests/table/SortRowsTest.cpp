#include "table/SortRows.h"

#include "base/LocalTime.h"
#include "table/DecimalNumberText.h"
#include "table/TableFixtures.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace kolmaro;
using kolmaro::testing::GermanSettings;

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

TEST(SortRowsByColumn, BlankCellsGatherAtOneEndOfNumbersAndDates) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const std::string d1 = "3/14/2004 10:22:31 AM", d2 = "3/14/2005 10:22:31 AM", d3 = "3/14/2006";
    struct Case {
        std::vector<std::string> keys, ascending;
    };
    const Case cases[] = {
        // A pivot of "Never" once compared as text against the dates, the dates by value
        // against it: nothing moved.
        {{d3, "Never", d1}, {"Never", d1, d3}},
        {{"Never", d3, d1}, {"Never", d1, d3}},
        {{d2, "", "Never", d3, d1, "Never", ""}, {"", "", "Never", "Never", d1, d2, d3}},
        {{"40", "", "Never", "-5", "7"}, {"", "Never", "-5", "7", "40"}},
    };
    for (const Case& c : cases) {
        const auto table = KeyTable(c.keys);
        ReportTable& t = *table;
        SortRowsByColumn(t, us);
        EXPECT_EQ(Column(t, 1), c.ascending);
        t.SetSortDirection(SortDirection::Descending);
        SortRowsByColumn(t, us);
        EXPECT_EQ(Column(t, 1), std::vector<std::string>(c.ascending.rbegin(), c.ascending.rend()));
    }
}

TEST(SortRowsByColumn, NamesSortByCollationWithEmptyNamesAtOneEnd) {
    // Adams, Brown, Łukasz, Ødegård, Zielińska, 佐藤 and two empty names.
    const std::vector<std::string> ascending = {"",       "",        "adams",     "Brown",
                                                "Łukasz", "Ødegård", "Zielińska", "佐藤"};
    const std::vector<std::string> keys = {ascending[5], ascending[0], ascending[7], ascending[2],
                                           ascending[6], ascending[1], ascending[4], ascending[3]};
    const auto table = KeyTable(keys);
    ReportTable& t = *table;
    t.SetSortDirection(SortDirection::Descending);
    SortRowsByColumn(t, RegionalSettings::UnitedStates());
    EXPECT_EQ(Column(t, 1), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
    t.SetSortDirection(SortDirection::Ascending);
    SortRowsByColumn(t, RegionalSettings::UnitedStates());
    EXPECT_EQ(Column(t, 1), ascending);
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

namespace {

// A generated cell with what its generator knows: whether it is blank (empty or "Never") and the
// number or date-time it was written from.
struct ModelCell {
    std::string text;
    bool blank = false;
    double value = 0;
};

// What a generated column holds besides blank cells; the first three make a column of one kind.
enum class Mix { Dates, Numbers, Names, Everything, DatesAndAWord };

// Names in several scripts and cases, and texts that would read as numbers or dates alone.
const char* const kNames[] = {
    "adams",        "Adams",  "ADAMS",  "Brown",   "brown",  "Zoe",   "zoe",    "Smith",
    "Øystein",      "Åse",    "Ærlig",  "Ødegård", "Łukasz", "łucja", "Żaneta", "Ślusarz",
    "Zieliński",    "佐藤",   "さとう", "タナカ",  "鈴木",   "Émile", "emile",  "O'Brien",
    "van der Berg", "user_1", "userA",  "User 10", "User 9", "never", "5",      "3/14/2005"};

class ColumnMaker {
public:
    ColumnMaker(unsigned seed, const RegionalSettings& rs) : random_(seed), rs_(rs) {}

    std::vector<ModelCell> Make(Mix mix, int count) {
        std::vector<ModelCell> cells;
        for (int i = 0; i < count; ++i) {
            if (!cells.empty() && Pick(5) == 0) {
                cells.push_back(cells[Pick(static_cast<int>(cells.size()))]); // a tie
                continue;
            }
            cells.push_back(Cell(mix, i == 0));
        }
        if (mix == Mix::DatesAndAWord)
            cells[Pick(count)] = {"Unknown", false, 0};
        return cells;
    }

private:
    std::size_t Pick(int n) {
        return static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(random_));
    }

    ModelCell Cell(Mix mix, bool first) {
        // The first cell is never blank, so the column has the kind its mix promises.
        if (!first && Pick(4) == 0)
            return {Pick(2) == 0 ? "" : "Never", true, 0};
        switch (mix) {
        case Mix::Dates:
        case Mix::DatesAndAWord:
            return Date();
        case Mix::Numbers:
            return Number();
        case Mix::Names:
            return first ? ModelCell{"Smith", false, 0} : Name();
        case Mix::Everything:
            if (first)
                return {"Åse", false, 0};
            return Pick(3) == 0 ? Date() : Pick(2) == 0 ? Number() : Name();
        }
        return {};
    }

    ModelCell Date() {
        CivilTime t;
        t.year = 1995 + static_cast<int>(Pick(40));
        t.month = 1 + static_cast<int>(Pick(12));
        t.day = 1 + static_cast<int>(Pick(28));
        if (Pick(3) != 0) {
            t.hour = static_cast<int>(Pick(24));
            t.minute = static_cast<int>(Pick(60));
            t.second = static_cast<int>(Pick(60));
        }
        const DateTimeValue v = EncodeDateTime(t);
        std::string text = FormatDateTime(rs_.shortDateFormat, v, rs_);
        if (t.hour != 0 || t.minute != 0 || t.second != 0)
            text += ' ' + FormatDateTime(rs_.longTimeFormat, v, rs_);
        return {text, false, v};
    }

    ModelCell Number() {
        const int whole = static_cast<int>(Pick(20000)) - 1000;
        const char* const parts[] = {"", "25", "5", "75"};
        const std::size_t part = Pick(4);
        const double fraction = static_cast<double>(part) / 4;
        std::string text = std::to_string(whole);
        if (part != 0)
            text += rs_.decimalSeparator + std::string(parts[part]);
        return {text, false, whole < 0 ? whole - fraction : whole + fraction};
    }

    ModelCell Name() { return {kNames[Pick(static_cast<int>(std::size(kNames)))], false, 0}; }

    std::mt19937 random_;
    const RegionalSettings& rs_;
};

int Sign(int c) {
    return (c > 0) - (c < 0);
}

bool AllAscii(const std::vector<ModelCell>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const ModelCell& c) {
        return std::all_of(c.text.begin(), c.text.end(),
                           [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    });
}

// The order the sort promises, from what the generator knows: blank cells first, then values in
// a column of numbers or dates; otherwise bytes in a column of plain ASCII, else the locale's
// collation without case, then bytes.
int ModelCompare(Mix mix, bool ascii, const ModelCell& a, const ModelCell& b,
                 const QCollator& collator) {
    if (mix == Mix::Dates || mix == Mix::Numbers) {
        if (a.blank != b.blank)
            return a.blank ? -1 : 1;
        if (a.blank)
            return Sign(a.text.compare(b.text));
        return (a.value > b.value) - (a.value < b.value);
    }
    if (ascii)
        return Sign(a.text.compare(b.text));
    const int c = collator.compare(QString::fromStdString(a.text), QString::fromStdString(b.text));
    return c != 0 ? Sign(c) : Sign(a.text.compare(b.text));
}

} // namespace

TEST(SortRowsByColumn, MixedColumnsSortUnderOneOrderBothWays) {
    QCollator collator{QLocale(QStringLiteral("en_US"))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const Mix mixes[] = {Mix::Dates, Mix::Numbers, Mix::Names, Mix::Everything, Mix::DatesAndAWord};
    const RegionalSettings locales[] = {RegionalSettings::UnitedStates(), GermanSettings()};
    int sorts = 0, faults = 0;
    for (const RegionalSettings& rs : locales)
        for (const Mix mix : mixes)
            for (unsigned seed = 1; seed <= 40; ++seed)
                for (const SortDirection direction :
                     {SortDirection::Ascending, SortDirection::Descending}) {
                    const std::vector<ModelCell> cells =
                        ColumnMaker(seed, rs).Make(mix, 10 + static_cast<int>(seed) * 2);
                    std::vector<std::string> keys;
                    for (const ModelCell& c : cells)
                        keys.push_back(c.text);
                    const auto table = KeyTable(keys);
                    ReportTable& t = *table;
                    t.SetSortDirection(direction);
                    SortRowsByColumn(t, rs);
                    ++sorts;

                    // The rows are the same rows, whole, in some order.
                    std::vector<std::size_t> from;
                    for (const std::string& index : Column(t, 2))
                        from.push_back(std::stoul(index));
                    std::vector<std::size_t> seen = from;
                    std::sort(seen.begin(), seen.end());
                    std::vector<std::size_t> all(cells.size());
                    std::iota(all.begin(), all.end(), std::size_t{0});
                    ASSERT_EQ(seen, all) << "seed " << seed;
                    const std::vector<std::string> sorted = Column(t, 1);
                    for (std::size_t r = 0; r < from.size(); ++r)
                        ASSERT_EQ(sorted[r], cells[from[r]].text) << "seed " << seed;

                    const int way = direction == SortDirection::Ascending ? 1 : -1;
                    const bool ascii = AllAscii(cells);
                    for (std::size_t r = 0; r + 1 < from.size(); ++r) {
                        const ModelCell& a = cells[from[r]];
                        const ModelCell& b = cells[from[r + 1]];
                        if (ModelCompare(mix, ascii, a, b, collator) * way > 0 && faults++ < 10)
                            ADD_FAILURE() << "mix " << static_cast<int>(mix) << ", seed " << seed
                                          << ", " << (way > 0 ? "ascending" : "descending") << ": ["
                                          << a.text << "] before [" << b.text << "]";
                    }
                }
    EXPECT_EQ(faults, 0) << "out of order in " << sorts << " sorts";
}

namespace {

// The per-pair rule the header sort had: the first cell picked number, date or byte-wise text,
// and the second was read by that rule. It is consistent on a column of one kind.
int PairRule(std::string_view a, std::string_view b, const RegionalSettings& rs) {
    const auto number = [&](std::string_view text) -> std::optional<double> {
        std::string copy(text);
        if (const std::size_t p = copy.find(rs.decimalSeparator); p != std::string::npos)
            copy[p] = '.';
        return text.empty() ? std::optional<double>(0.0) : ReadDecimalNumberText(copy);
    };
    if (ClassifyNumberText(a, rs) != NumberTextClass::Other) {
        const std::optional<double> x = number(a), y = number(b);
        return x && y ? (*x > *y) - (*x < *y) : 0;
    }
    const std::size_t slash = a.find('/');
    const auto digit = [&](std::size_t p) { return a[p] >= '0' && a[p] <= '9'; };
    if (slash != std::string_view::npos && slash >= 1 && slash + 1 < a.size() && digit(slash - 1) &&
        digit(slash + 1)) {
        const double x = ReadDateTimeText(a, rs).value_or(0.0);
        const double y = ReadDateTimeText(b, rs).value_or(0.0);
        return (x > y) - (x < y);
    }
    return Sign(a.compare(b));
}

} // namespace

TEST(SortRowsByColumn, ColumnsOfOneKindSortAsBefore) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    std::mt19937 random(20050314);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto asciiName = [&] {
        // Report-like names: letters of both cases, digits, blanks and punctuation.
        const std::string letters =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _'.-";
        // A letter first, so no name reads as a number under the old rule.
        std::string name(1, letters[static_cast<std::size_t>(pick(52))]);
        for (int k = 1 + pick(6); k > 0; --k)
            name += letters[static_cast<std::size_t>(pick(static_cast<int>(letters.size())))];
        return name;
    };
    struct Kind {
        const char* name;
        Mix mix; // for the generator; Names here means the ASCII names above
        RegionalSettings rs;
    };
    const Kind kinds[] = {{"dates", Mix::Dates, us},
                          {"numbers", Mix::Numbers, us},
                          {"German numbers", Mix::Numbers, GermanSettings()},
                          {"ASCII names", Mix::Names, us}};
    for (const Kind& kind : kinds)
        for (unsigned seed = 1; seed <= 30; ++seed) {
            std::vector<std::string> keys;
            ColumnMaker maker(seed, kind.rs);
            for (const ModelCell& c : maker.Make(kind.mix, 20 + static_cast<int>(seed) * 3)) {
                if (kind.mix == Mix::Names)
                    keys.push_back(keys.empty() || pick(5) != 0 ? asciiName() : keys.back());
                else if (!c.blank)
                    keys.push_back(c.text);
            }
            for (const SortDirection direction :
                 {SortDirection::Ascending, SortDirection::Descending}) {
                const int way = direction == SortDirection::Ascending ? 1 : -1;
                std::vector<std::string> before = keys;
                std::stable_sort(before.begin(), before.end(), [&](const auto& a, const auto& b) {
                    return PairRule(a, b, kind.rs) * way < 0;
                });
                const auto table = KeyTable(keys);
                ReportTable& t = *table;
                t.SetSortDirection(direction);
                SortRowsByColumn(t, kind.rs);
                EXPECT_EQ(Column(t, 1), before) << kind.name << ", seed " << seed;
            }
        }
}
