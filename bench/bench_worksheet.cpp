// The worksheet save of 100,000 report rows of 18 columns, against a bare loop over
// libxlsxwriter that writes the same cells in the same mode. Goals: within 1.2 times the bare
// loop's time, and at most 50 MB of memory beyond the table's own.
//
//   bench_worksheet [rows] [repetitions]
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "export/WorksheetFile.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

// A line of /proc/self/status in kilobytes ("VmHWM", "VmRSS").
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Starts a new high-water mark of the resident memory at the present size.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void FillReport(ReportTable& table, int rows) {
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> letter('a', 'z'), number(0, 99999);
    table.SetRowCount(rows + 1);
    for (int c = 0; c < 18; ++c)
        table.SetCell(c, 0, "Title " + std::to_string(c));
    for (int r = 1; r <= rows; ++r) {
        std::string name;
        for (int k = 0; k < 10; ++k)
            name += static_cast<char>(letter(random));
        table.SetCell(0, r, name);
        table.SetCell(1, r, std::to_string(number(random) % 3000));
        table.SetCell(2, r, "User");
        table.SetCell(3, r, "H:");
        table.SetCell(4, r, "\\\\FS1\\home\\" + name);
        table.SetCell(5, r, "Sales, North");
        table.SetCell(6, r, "logon.bat");
        table.SetCell(7, r, "User " + name);
        table.SetCell(8, r, r % 7 == 0 ? "a comment\r\non two lines" : "");
        table.SetCell(9, r, "05/12/2025 03:58:14");
        table.SetCell(10, r, "Never");
        table.SetCell(11, r, "Never");
        table.SetCell(12, r, std::to_string(number(random) % 5));
        table.SetCell(13, r, std::to_string(number(random)));
        table.SetCell(14, r, "\\\\FS1\\profiles\\" + name);
        table.SetCell(15, r, "No");
        table.SetCell(16, r, " \"Domain Users\" \"Staff\" \"Sales\"");
        table.SetCell(17, r, " \"Remote Desktop Users\"");
    }
}

// The same cells written straight through the library: the floor for any save.
void BareLoop(const ReportTable& table, const std::string& file) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const std::string tmp = QDir::tempPath().toStdString();
    options.tmpdir = const_cast<char*>(tmp.c_str());
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Kolmaro");
    for (int r = 0; r < table.RowCount(); ++r)
        for (int d = 0; d < table.ColCount(); ++d)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(d),
                                   table.Cell(table.StoredColumnOf(d), r).c_str(), nullptr);
    if (workbook_close(book) != LXW_NO_ERROR)
        std::fprintf(stderr, "the bare loop failed\n");
}

struct Measure {
    double seconds = 1e9;
    long peakKb = 0;
};

void Run(const std::function<void()>& save, Measure& m) {
    const long before = StatusKb("VmRSS");
    ResetPeak();
    const auto start = Clock::now();
    save();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    m.seconds = std::min(m.seconds, s);
    m.peakKb = std::max(m.peakKb, StatusKb("VmHWM") - before);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    ReportTable table;
    FillReport(table, rows);
    const std::string bare = dir.filePath("bare.xlsx").toStdString();
    const std::string saved = dir.filePath("saved.xlsx").toStdString();

    Measure loop, export_;
    // Taken in turns, so that neither profits from a warmer disk cache.
    for (int i = 0; i < repetitions; ++i) {
        Run([&] { BareLoop(table, bare); }, loop);
        Run([&] { WriteWorksheetFile(table, saved, "Kolmaro"); }, export_);
    }
    std::printf("%d rows x 18 columns, best of %d\n", rows, repetitions);
    std::printf("  bare libxlsxwriter loop: %.3f s, %.1f MB above the table\n", loop.seconds,
                loop.peakKb / 1024.0);
    std::printf("  WriteWorksheetFile:      %.3f s, %.1f MB above the table\n", export_.seconds,
                export_.peakKb / 1024.0);
    const double ratio = export_.seconds / loop.seconds;
    std::printf("  time ratio %.2f (goal <= 1.20), memory %s (goal <= 50 MB)\n", ratio,
                export_.peakKb <= 50 * 1024 ? "within" : "OVER");
    return ratio <= 1.2 && export_.peakKb <= 50 * 1024 ? 0 : 1;
}
