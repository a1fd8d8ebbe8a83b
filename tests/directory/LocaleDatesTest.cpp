// The report's date cells as the installed locales write them, read back by the rest of the
// table: the header sort, match expressions and Find.
#include <gtest/gtest.h>

#include "base/LocalTime.h"
#include "directory/UserReport.h"
#include "locale/RegionalSettings.h"
#include "table/FindInReport.h"
#include "table/MatchExpression.h"
#include "table/ReportTable.h"
#include "table/SortRows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace kolmaro;

namespace {

struct Moment {
    CivilTime local;
    std::uint32_t seconds() const { return static_cast<std::uint32_t>(FromLocalCivilTime(local)); }
};

// In time order, so that the sorted column can be compared with it.
const Moment kMoments[] = {
    {{1970, 1, 2, 0, 0, 0, 0}},    {{1999, 12, 31, 23, 59, 59, 0}}, {{2005, 1, 15, 0, 0, 0, 0}},
    {{2005, 3, 1, 0, 0, 0, 0}},    {{2005, 3, 1, 9, 0, 0, 0}},      {{2005, 3, 1, 21, 30, 0, 0}},
    {{2038, 1, 19, 4, 0, 0, 0}},   {{2040, 4, 26, 8, 0, 0, 0}},     {{2055, 3, 1, 0, 0, 0, 0}},
    {{2105, 12, 31, 12, 0, 0, 0}},
};

class LocaleDates : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        ReloadTimeZone();
        const std::optional<RegionalSettings> rs = RegionalSettings::FromPosixLocale(GetParam());
        ASSERT_TRUE(rs.has_value())
            << GetParam() << " is not installed: run scripts/install-deps.sh";
        regional = *rs;
    }
    RegionalSettings regional;
};

TEST_P(LocaleDates, CellsShowFourDigitYearsAndReadBackAsWritten) {
    for (const Moment& m : kMoments) {
        const std::string cell = DateTimeText(m.seconds(), regional);
        SCOPED_TRACE(cell);
        EXPECT_NE(cell.find(std::to_string(m.local.year)), std::string::npos);
        const std::optional<DateTimeValue> read = ReadDateTimeText(cell, regional);
        ASSERT_TRUE(read.has_value());
        EXPECT_DOUBLE_EQ(*read, EncodeDateTime(m.local));
    }
}

TEST_P(LocaleDates, HeaderSortOrdersDateCellsInTimeWhereTheyReadAsDates) {
    ReportTableSettings s;
    s.colCount = 2;
    s.rowCount = static_cast<int>(std::size(kMoments)) + 1;
    ReportTable table(s);
    std::vector<std::string> inOrder;
    for (const Moment& m : kMoments)
        inOrder.push_back(DateTimeText(m.seconds(), regional));
    // Written in an order far from the sorted one: reversed halves.
    for (std::size_t i = 0; i < inOrder.size(); ++i)
        table.SetCell(1, static_cast<int>(i) + 1, inOrder[(i * 7 + 3) % inOrder.size()]);
    table.SetSortColumn(1);
    SortRowsByColumn(table, regional);
    std::vector<std::string> sorted;
    for (int r = 1; r < table.RowCount(); ++r)
        sorted.push_back(table.Cell(1, r));
    // Whatever the locale's date separator, the cells sort in time.
    EXPECT_EQ(sorted, inOrder);
}

TEST_P(LocaleDates, DateComparisonsAndFindReadTheLocalesDates) {
    // The date the user types, in the locale's own short date form.
    const std::string cutoff = FormatDateTime(regional.shortDateFormat,
                                              EncodeDateTime({2005, 1, 15, 0, 0, 0, 0}), regional);
    std::vector<std::string> dateOnlyCells;
    for (const Moment& m : kMoments) {
        const std::string cell = DateTimeText(m.seconds(), regional);
        if (m.local.hour != 0 || m.local.minute != 0 || m.local.second != 0)
            continue; // a cell with a time is compared as text
        dateOnlyCells.push_back(cell);
        const bool after = m.local.year > 2005 || (m.local.year == 2005 && m.local.month > 1);
        EXPECT_EQ(MatchExpression(">" + cutoff, cell, regional), after) << cell;
        EXPECT_EQ(MatchExpression(">=" + cutoff, cell, regional), after || m.local.year == 2005)
            << cell;
        EXPECT_EQ(MatchExpression("<" + cutoff, cell, regional), m.local.year < 2005) << cell;
    }

    // Find with expressions and with plain text, over 1970-01-02, 2005-01-15, 2005-03-01 and
    // 2055-03-01.
    ReportTableSettings s;
    s.colCount = 2;
    s.rowCount = static_cast<int>(dateOnlyCells.size()) + 1;
    ReportTable table(s);
    for (std::size_t i = 0; i < dateOnlyCells.size(); ++i)
        table.SetCell(1, static_cast<int>(i) + 1, dateOnlyCells[i]);
    ReportFinder finder(regional);
    FindOptions options;
    options.useExpressions = true;
    EXPECT_EQ(finder.SearchFirstCell(table, ">" + cutoff, options), (FoundCell{1, 3}));
    EXPECT_EQ(finder.SearchNextCell(table), (FoundCell{1, 4}));
    options.useExpressions = false;
    EXPECT_EQ(finder.SearchFirstCell(table, "2055", options), (FoundCell{1, 4}));
}

INSTANTIATE_TEST_SUITE_P(InstalledLocales, LocaleDates,
                         ::testing::Values("en_US.UTF-8", "de_DE.UTF-8", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             for (char& c : name)
                                 if (c == '.' || c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
