// File > Print Preview of the main window over 20,000 and 100,000 users (all 18 columns, first-run
// print settings): the time from the command to its first page drawn on the screen, the time to
// draw each further page while paging through all of them, and the peak memory (getrusage).
// Goals at 100,000 users: the first page within 2 s, and at most 400 MB while paging through.
//
//   bench_preview                  both sizes, each in a process of its own
//   bench_preview --one USERS [N]  one run, paging through the first N pages (all by default)
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/UKolmaro.h"
#include "print/PreviewPages.h"
#include "print/PrintPreview.h"
#include "sample/SampleDirectory.h"
#include "settings/KeyValueStore.h"
#include "table/ReportTable.h"
#include "table/view/TReportGrid.h"

#include "ReportRows.h"

using namespace kolmaro;

namespace {

PrintPreview* ShownPreview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PrintPreview*>(w);
            p && p->isVisible() && p->windowHandle() && p->windowHandle()->isExposed())
            return p;
    return nullptr;
}

int RunOne(int users, int pagesToShow) {
    SampleDirectory sample = SampleDirectory::BuiltIn();
    TKolmaroForm form(sample, RegionalSettings::UnitedStates(),
                      std::make_shared<MemoryKeyValueStore>());
    form.show();
    ReportTable& table = form.StringGrid->Table();
    table.SetRowCount(users + 1);
    for (int r = 1; r <= users; ++r)
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, bench::AccountCell(c, r));
    QApplication::processEvents();
    const long tableMb = bench::PeakKilobytes() / 1024;

    QElapsedTimer timer;
    double firstPage = -1, paging = 0, slowest = 0;
    int pages = 0, shownPages = 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        PrintPreview* preview = ShownPreview();
        if (preview == nullptr)
            return;
        poll.stop();
        PreviewPages* view = preview->Pages;
        view->viewport()->repaint();
        firstPage = timer.nsecsElapsed() / 1e9;
        pages = view->PageCount();
        shownPages = std::min(pages, pagesToShow);
        QElapsedTimer each;
        for (int p = 2; p <= shownPages; ++p) {
            each.start();
            preview->NextPage->trigger();
            view->viewport()->repaint();
            const double s = each.nsecsElapsed() / 1e9;
            paging += s;
            slowest = std::max(slowest, s);
        }
        preview->reject();
    });
    poll.start();
    timer.start();
    form.PrintPreview1->trigger();
    if (firstPage < 0) {
        std::fprintf(stderr, "the preview did not show\n");
        return 1;
    }
    std::printf("%d %d %.3f %.5f %.5f %ld %ld\n", pages, shownPages, firstPage,
                shownPages > 1 ? paging / (shownPages - 1) : 0.0, slowest, tableMb,
                bench::PeakKilobytes() / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--one") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RunOne(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 1 << 30);
    }
    QCoreApplication app(argc, argv);
    bool met = true;
    for (int users : {20'000, 100'000}) {
        // A settings folder of its own: the first-run print settings, whatever the user has.
        QTemporaryDir config;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {"--one", QString::number(users)});
        p.waitForFinished(-1);
        int pages = 0, shown = 0;
        double first = 0, perPage = 0, slowest = 0;
        long tableMb = 0, peakMb = 0;
        if (p.exitCode() != 0 ||
            std::sscanf(p.readAllStandardOutput().constData(), "%d %d %lf %lf %lf %ld %ld", &pages,
                        &shown, &first, &perPage, &slowest, &tableMb, &peakMb) != 7) {
            std::printf("%d users: the run failed\n%s", users,
                        p.readAllStandardError().constData());
            return 1;
        }
        std::printf("%7d users: %5d pages; first page shown after %.2f s; paging through %d "
                    "pages %.1f ms a page (slowest %.1f ms); peak %ld MB (%ld MB with the table "
                    "alone)\n",
                    users, pages, first, shown, perPage * 1e3, slowest * 1e3, peakMb, tableMb);
        if (users == 100'000) {
            std::printf("               first page goal <= 2 s: %s; peak goal <= 400 MB: %s\n",
                        first <= 2 ? "met" : "MISSED", peakMb <= 400 ? "met" : "MISSED");
            met = met && first <= 2 && peakMb <= 400;
        }
    }
    std::printf("%s\n", met ? "goals met" : "goals MISSED");
    return met ? 0 : 1;
}
