// Cell texts from outside (a directory, a directory file) built to cost quadratic time in the
// table's text rules, each timed once: a "*>5" match against a long cell of digits, painting a
// markup cell with a huge font face, classifying cells for the sort's number rule, and sorting rows
// by a column holding one huge cell. Goal: each grows linearly with the cell, so each stays well
// under a second at these sizes.
//
//   bench_hostile_cells [scale [case...]]   scale 1 (the default) gives the sizes below; the cases
//   are match, markup, classify and sort, all of them by default. classify times the report's
//   own cells (100,000 rows of the 18 columns, each text classified once) and a 1 MB cell of
//   digits, which the rule must read to its end, a hundred times.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ReportRows.h"
#include "locale/RegionalSettings.h"
#include "table/MatchExpression.h"
#include "table/ReportColumns.h"
#include "table/ReportTable.h"
#include "table/SortRows.h"
#include "table/view/MarkupPainting.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

double Time(const std::function<void()>& work) {
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Report(const char* what, std::size_t bytes, double seconds) {
    std::printf("%-58s %9zu bytes %9.3f s\n", what, bytes, seconds);
    std::fflush(stdout);
}

void PaintMarkup(const std::string& cell) {
    QImage image(400, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    const QFont font("Liberation Sans", 8);
    const auto lines = markup::ParseMarkup(cell);
    markup::MeasureMarkup(lines, font);
    markup::DrawMarkup(painter, QRect(0, 0, 400, 20), lines, font, Qt::black);
}

// Sorts `rows` rows of short numbers whose middle row (the first pivot) holds `huge`.
double SortAroundHugeCell(int rows, const std::string& huge, const RegionalSettings& rs) {
    ReportTableSettings s;
    s.colCount = 2;
    s.rowCount = rows + 1;
    ReportTable table(s);
    for (int r = 1; r <= rows; ++r)
        table.SetCell(1, r, std::to_string((r * 7919) % 100000));
    table.SetCell(1, (1 + rows) / 2, huge);
    table.SetSortColumn(1);
    return Time([&] { SortRowsByColumn(table, rs); });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const auto size = [&](std::size_t bytes) { return static_cast<std::size_t>(bytes * scale); };
    const RegionalSettings rs = RegionalSettings::UnitedStates();
    const auto wanted = [&](const char* name) {
        if (argc <= 2)
            return true;
        for (int i = 2; i < argc; ++i)
            if (std::string(argv[i]) == name)
                return true;
        return false;
    };

    if (wanted("match")) {
        const std::string digits(size(256 * 1024), '7');
        Report("match \"*>5\" against a cell of digits", digits.size(),
               Time([&] { MatchExpression("*>5", digits, rs); }));
        Report("match \"*>1/15/2005\" against a cell of digits", digits.size(),
               Time([&] { MatchExpression("*>1/15/2005", digits, rs); }));
    }
    if (wanted("markup")) {
        const std::string face(size(250 * 1024), 'f');
        const std::string text(size(250 * 1024), 't');
        const std::string fontCell = "<FONT face=\"" + face + "\">" + text + "</FONT>";
        Report("paint a markup cell: 250 KB face, 250 KB text", fontCell.size(),
               Time([&] { PaintMarkup(fontCell); }));
        std::string toggles = "<FONT face=\"" + face + "\">";
        while (toggles.size() < face.size() * 2)
            toggles += "a<B>b</B>";
        Report("paint a markup cell: 250 KB face, 250 KB of bold toggles", toggles.size(),
               Time([&] { PaintMarkup(toggles); }));
    }
    const std::string letters(size(1024 * 1024), 'x');
    const std::string numbers(size(1024 * 1024), '5');
    if (wanted("classify")) {
        const int rows = static_cast<int>(100000 * scale);
        std::vector<std::string> cells;
        cells.reserve(static_cast<std::size_t>(rows) * kReportColumnCount);
        std::size_t bytes = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kReportColumnCount; ++c)
                bytes += cells.emplace_back(bench::AccountCell(c, r)).size();
        int numberLike = 0; // printed, so that the work is not optimised away
        Report("classify the report's cells, 100,000 rows x 18 columns", bytes, Time([&] {
                   for (const std::string& cell : cells)
                       numberLike += ClassifyNumberText(cell, rs) != NumberTextClass::Other;
               }));
        Report("classify a cell of digits 100 times", numbers.size(), Time([&] {
                   for (int i = 0; i < 100; ++i)
                       numberLike += ClassifyNumberText(numbers, rs) != NumberTextClass::Other;
               }));
        std::printf("%d of them number-like\n", numberLike);
    }
    if (wanted("sort")) {
        Report("sort 20,000 rows around a cell of letters", letters.size(),
               SortAroundHugeCell(20000, letters, rs));
        Report("sort 20,000 rows around a cell of digits", numbers.size(),
               SortAroundHugeCell(20000, numbers, rs));
    }
    return 0;
}
