// Header sort of 100,000 report rows by a text, a number and a date-time column, against
// std::sort of the same rows with the same comparison (the column's keys read once, then the
// rows moved into their sorted places). Goal: the grid's sort within twice the
// std::sort time.
//
//   bench_sort [rows]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/LocalTime.h"
#include "table/SortRows.h"
#include "table/view/TReportGrid.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kText = 7, kNumber = 13, kDateTime = 9; // Full Name, NumLogons, Last Logon

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::vector<std::vector<std::string>> MakeRows(int count, const RegionalSettings& rs) {
    std::mt19937 random(20050314);
    std::uniform_int_distribution<int> letter('a', 'z'), logons(0, 99999);
    std::uniform_int_distribution<long long> when(0, 2000000000LL);
    std::vector<std::vector<std::string>> rows(static_cast<size_t>(count));
    for (auto& row : rows) {
        row.resize(18);
        for (int c = 0; c < 18; ++c)
            row[static_cast<size_t>(c)] = "cell " + std::to_string(c);
        std::string name = "User ";
        for (int k = 0; k < 10; ++k)
            name += static_cast<char>(letter(random));
        row[kText] = name;
        row[kNumber] = std::to_string(logons(random));
        const CivilTime t = ToLocalCivilTime(when(random));
        const DateTimeValue v = EncodeDateTime(t);
        std::string text = FormatDateTime(rs.shortDateFormat, v, rs);
        if (t.hour != 0 || t.minute != 0 || t.second != 0)
            text += ' ' + FormatDateTime(rs.longTimeFormat, v, rs);
        row[kDateTime] = text;
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const RegionalSettings rs = RegionalSettings::UnitedStates();
    const auto rows = MakeRows(count, rs);

    TReportGrid grid;
    grid.SetRegionalSettings(rs);
    grid.resize(900, 600);
    grid.show();
    std::printf("%d rows      grid sort   std::sort   ratio\n", count);
    bool ok = true;
    for (const auto& [name, col] : {std::pair{"text", kText}, std::pair{"number", kNumber},
                                    std::pair{"date-time", kDateTime}}) {
        ReportTable& t = grid.Table();
        t.SetDataRowCount(count);
        for (int r = 0; r < count; ++r)
            for (int c = 0; c < 18; ++c)
                t.SetCell(c, r + 1, rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        t.SetSortColumn(col);
        t.SetSortDirection(SortDirection::Ascending);
        QApplication::processEvents();
        const auto g0 = Clock::now();
        grid.SortRowsByColumn();
        QApplication::processEvents(); // the one repaint
        const double gridTime = Seconds(Clock::now() - g0);

        // The same work by hand: read the column's keys, sort the places, move the rows.
        auto copy = rows;
        const size_t c = static_cast<size_t>(col);
        const auto s0 = Clock::now();
        std::vector<std::string_view> cells;
        for (const auto& row : copy)
            cells.emplace_back(row[c]);
        const ColumnOrder order(cells, rs);
        std::vector<size_t> places(copy.size());
        std::iota(places.begin(), places.end(), size_t{0});
        std::sort(places.begin(), places.end(),
                  [&](size_t a, size_t b) { return order.Compare(a, b) < 0; });
        std::vector<std::vector<std::string>> sorted;
        sorted.reserve(copy.size());
        for (const size_t p : places)
            sorted.push_back(std::move(copy[p]));
        const double stdTime = Seconds(Clock::now() - s0);

        std::vector<std::string_view> result;
        for (int r = 1; r <= count; ++r)
            result.emplace_back(t.Cell(col, r));
        const ColumnOrder check(result, rs);
        for (size_t r = 0; r + 1 < result.size(); ++r)
            if (check.Compare(r, r + 1) > 0)
                ok = false;
        std::printf("%-10s %10.3f s %10.3f s %7.2f\n", name, gridTime, stdTime, gridTime / stdTime);
    }
    if (!ok)
        std::printf("grid sort left rows out of order\n");
    return ok ? 0 : 1;
}
