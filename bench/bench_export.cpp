// CSV and HTML saves of a 100,000-row report, each against writing the same bytes once through
// the same kind of file, with the memory each needs at its peak. Goals: CSV within 1.5 times
// and HTML within 2 times the plain write; the HTML document in memory under twice the file.
//
//   bench_export [rows] [folder]
#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "export/CsvFile.h"
#include "export/HtmlFile.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

// A report-like table: names, numbers, dates, paths, some texts with commas, quotes, markup
// characters, line breaks and non-ASCII letters, some empty cells.
void FillTable(ReportTable& table, int rows) {
    std::mt19937 random(20050314);
    std::uniform_int_distribution<int> letter('a', 'z'), number(0, 99999), pick(0, 9);
    table.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        std::string name;
        for (int k = 0; k < 8; ++k)
            name += static_cast<char>(letter(random));
        const std::vector<std::string> cells = {name,
                                                std::to_string(number(random) % 400),
                                                pick(random) == 0 ? "Admin" : "User",
                                                pick(random) < 5 ? "H:" : "",
                                                "\\\\FS1\\home\\" + name,
                                                pick(random) == 0 ? "Sales, North \"East\""
                                                                  : "Engineering & <test>",
                                                "logon.bat",
                                                "J\xC3\xBCrgen " + name,
                                                pick(random) == 0 ? "line 1\r\nline 2" : "",
                                                "05/12/2025 07:58:14",
                                                "Never",
                                                "Never",
                                                std::to_string(pick(random)),
                                                std::to_string(number(random)),
                                                "\\\\FS1\\profiles\\" + name,
                                                "No",
                                                " \"Domain Users\" \"Staff\"",
                                                pick(random) < 3 ? " \"FS1 Share Readers\"" : ""};
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, cells[static_cast<std::size_t>(c)]);
    }
}

// The process's resident memory now and at its peak since the last reset, in bytes.
long long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::string(field).size()) * 1024;
    return -1;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Measure {
    double seconds = 0;
    long long peakGrowth = 0;  // the most memory above what was resident at the start
    std::vector<double> turns; // every turn's time, for the median
    double Median() const {
        std::vector<double> sorted = turns;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

void Once(Measure& best, const std::function<void()>& work) {
    // Memory the last turn freed goes back to the system, so that this turn's growth shows.
    malloc_trim(0);
    ResetPeak();
    const long long before = StatusBytes("VmRSS:");
    const auto start = Clock::now();
    work();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    const long long growth = StatusBytes("VmHWM:") - before;
    best.seconds = std::min(best.seconds, s);
    best.turns.push_back(s);
    best.peakGrowth = std::max(best.peakGrowth, growth);
}

// The best of several turns of each, taken in turn, so that a busy moment of the machine or the
// disk counts against neither alone.
std::vector<Measure> RunInTurn(const std::vector<std::function<void()>>& works) {
    std::vector<Measure> best(works.size(), Measure{1e9, 0, {}});
    for (int i = 0; i < 15; ++i)
        for (std::size_t k = 0; k < works.size(); ++k)
            Once(best[k], works[k]);
    return best;
}

// A device that takes every byte and keeps none: the writers' own work without the disk's.
class NullDevice final : public QIODevice {
public:
    NullDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override { return len; }
};

std::string ReadAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// The same bytes, written once through the same kind of file as the writers use.
void WriteOnce(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.commit();
}

void Report(const char* what, const std::vector<Measure>& m, double goal, std::size_t fileBytes) {
    const Measure& writer = m[0];
    const Measure& once = m[1];
    const double ratio = writer.seconds / once.seconds;
    std::printf("%-5s %5.1f MB: writer %6.1f ms (of it %5.1f ms without the disk), same bytes "
                "once %5.1f ms; ratio %.2f, goal %.1f %s; peak memory +%.1f MB (%.2f x the "
                "file)\n",
                what, fileBytes / 1e6, writer.seconds * 1e3, m[2].seconds * 1e3, once.seconds * 1e3,
                ratio, goal, ratio <= goal ? "met" : "MISSED", writer.peakGrowth / 1e6,
                static_cast<double>(writer.peakGrowth) / static_cast<double>(fileBytes));
    // A disk shared with other work answers in bursts; the middle turn shows the usual case.
    const double medianRatio = writer.Median() / once.Median();
    std::printf("%-5s medians: writer %6.1f ms, same bytes once %5.1f ms; ratio %.2f, goal %.1f "
                "%s\n",
                what, writer.Median() * 1e3, once.Median() * 1e3, medianRatio, goal,
                medianRatio <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir temp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();

    ReportTable table;
    FillTable(table, rows);
    std::printf("%d rows x 18 cells, files in %s\n", rows, qPrintable(folder));

    const QString csvPath = folder + "/bench.csv", htmlPath = folder + "/bench.html";
    const QString oncePath = folder + "/bench.once";

    WriteCsvFile(table, csvPath.toStdString());
    const std::string csvBytes = ReadAll(csvPath);
    Report("CSV",
           RunInTurn({[&] { WriteCsvFile(table, csvPath.toStdString()); },
                      [&] { WriteOnce(oncePath, csvBytes); },
                      [&] {
                          NullDevice null;
                          WriteCsv(table, null);
                      }}),
           1.5, csvBytes.size());

    WriteHtmlFile(table, THTMLSettings{}, htmlPath.toStdString());
    const std::string htmlBytes = ReadAll(htmlPath);
    Report("HTML",
           RunInTurn({[&] { WriteHtmlFile(table, THTMLSettings{}, htmlPath.toStdString()); },
                      [&] { WriteOnce(oncePath, htmlBytes); },
                      [&] {
                          NullDevice null;
                          WriteHtml(table, THTMLSettings{}, null);
                      }}),
           2.0, htmlBytes.size());

    const HtmlDocument doc = BuildHtmlDocument(table, THTMLSettings{});
    const double held = static_cast<double>(doc.HeldBytes()) / static_cast<double>(doc.Size());
    std::printf("HTML document held in memory: %.1f MB for a %.1f MB file (%.2f x; goal under "
                "2: %s)\n",
                doc.HeldBytes() / 1e6, doc.Size() / 1e6, held, held < 2 ? "met" : "MISSED");
    QFile::remove(csvPath);
    QFile::remove(htmlPath);
    QFile::remove(oncePath);
    return 0;
}
