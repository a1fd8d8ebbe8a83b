// The printed report of 10,000 and 100,000 users written as a PDF file, with the time and the
// peak memory of each run, against LibreOffice converting the same rows, as CSV, to PDF.
// Goals: at most half of LibreOffice's time, and at most 300 MB at 100,000 rows.
//
//   bench_print                 both sizes, each in a process of its own, and LibreOffice
//   bench_print --one ROWS DIR  one run, writing DIR/report.pdf (used by the above)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/LocalTime.h"
#include "print/PrintTable.h"
#include "table/ReportTable.h"

#include "ReportRows.h"

using namespace kolmaro;

namespace {

int RunOne(int rows, const QString& dir) {
    ReportTable table;
    table.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, bench::AccountCell(c, r));
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.PageNr = ppBottomCenter;
    s.PageNumSep = "/";
    PrintEnvironment env;
    env.clock = [] { return EncodeDateTime(CivilTime{2026, 3, 5, 14, 7, 0, 0}); };
    env.regional = RegionalSettings::UnitedStates();

    QElapsedTimer timer;
    timer.start();
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    const int pages = PrintTableToPdf(table, s, env, a4, 1200, dir.toStdString() + "/report.pdf");
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%d %.3f %ld %lld\n", pages, seconds, bench::PeakKilobytes() / 1024,
                static_cast<long long>(QFile(dir + "/report.pdf").size()));
    return 0;
}

void WriteCsv(int rows, const QString& file) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        std::exit(1);
    std::string buffer;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < 18; ++c) {
            if (c)
                buffer += ',';
            buffer += '"' + bench::AccountCell(c, r) + '"';
        }
        buffer += "\r\n";
        if (buffer.size() > 1 << 20) {
            out.write(buffer.data(), static_cast<qint64>(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), static_cast<qint64>(buffer.size()));
}

// Seconds LibreOffice takes to convert the rows to PDF; negative when it is not installed.
double LibreOfficeSeconds(int rows, const QString& dir) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return -1;
    const QString csv = dir + "/report.csv";
    WriteCsv(rows, csv);
    QProcess p;
    // A profile of its own, so a running LibreOffice of the user is not asked to do it.
    const QString profile = QUrl::fromLocalFile(dir + "/lo-profile").toString();
    QElapsedTimer timer;
    timer.start();
    p.start(soffice, {"-env:UserInstallation=" + profile, "--headless", "--infilter=CSV:44,34,76,1",
                      "--convert-to", "pdf", "--outdir", dir, csv});
    if (!p.waitForFinished(-1) || p.exitCode() != 0 || !QFile::exists(dir + "/report.pdf"))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--one") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return RunOne(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    bool met = true;
    for (int rows : {10'000, 100'000}) {
        QTemporaryDir ours, theirs;
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {"--one", QString::number(rows), ours.path()});
        p.waitForFinished(-1);
        int pages = 0;
        double seconds = 0;
        long peakMb = 0;
        long long bytes = 0;
        if (p.exitCode() != 0 ||
            std::sscanf(p.readAllStandardOutput().constData(), "%d %lf %ld %lld", &pages, &seconds,
                        &peakMb, &bytes) != 4) {
            std::printf("%d rows: the run failed\n%s", rows, p.readAllStandardError().constData());
            return 1;
        }
        std::printf("%7d rows: %5d pages, %6.2f s, peak %4ld MB, %6.1f MB of PDF\n", rows, pages,
                    seconds, peakMb, bytes / 1e6);
        const double lo = LibreOfficeSeconds(rows, theirs.path());
        if (lo < 0) {
            std::printf("               LibreOffice not available: no comparison\n");
        } else {
            std::printf("               LibreOffice %.2f s; ratio %.2f (goal <= 0.50)\n", lo,
                        seconds / lo);
            met = met && seconds <= 0.5 * lo;
        }
        if (rows == 100'000) {
            std::printf("               peak goal <= 300 MB: %s\n",
                        peakMb <= 300 ? "met" : "MISSED");
            met = met && peakMb <= 300;
        }
    }
    std::printf("%s\n", met ? "goals met" : "goals MISSED");
    return met ? 0 : 1;
}
