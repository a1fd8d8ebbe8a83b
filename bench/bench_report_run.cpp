// Time and peak memory of what a user waits for over a domain of 100,000 members: the report run
// in the window (through the directory thread and its read-ahead, as the window runs it, the grid
// shown), the grid alone (filling 100,000 x 18 cells, fitting widths and heights), and the whole
// `kolmaro report --directory FILE` process to JSON (loading the file, the run, the output).
// Goals: under 10 us a row of the run's own work beside the directory's; the grid under 150 MiB.
// The command-line case has no goal of its own (bench_sample_load holds the loading's); for
// scale, a Python script reads such a file and writes its CSV in about 1.35 s.
//
//   bench_report_run          all, each in a process of its own so peak memory is its own
//   bench_report_run run      the report run
//   bench_report_run run-groups   the report run with both group columns
//   bench_report_run grid     the grid alone
//   bench_report_run headless the kolmaro program's command-line report of a directory file
//   a further argument sets the number of members (100,000 by default)
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "app/QtReportHost.h"
#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "sample/SampleDirectory.h"
#include "table/view/TReportGrid.h"

#include "LargeDirectoryFile.h"
#include "ReportRows.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

// Members of the large group; a second argument sets another count (for profiling).
int kMembers = 100000;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long PeakResidentMiB() {
    return bench::PeakKilobytes() / 1024;
}

// Forwards to a directory and adds up the time spent in it.
class TimedDirectory final : public NetApi {
public:
    explicit TimedDirectory(NetApi& inner) : inner_(inner) {}
    Clock::duration spent{};

    template <class F> NetStatus Timed(F f) {
        const auto start = Clock::now();
        const NetStatus status = f();
        spent += Clock::now() - start;
        return status;
    }
    NetStatus GroupEnum(const std::string& s, int l, std::vector<std::string>& g) override {
        return Timed([&] { return inner_.GroupEnum(s, l, g); });
    }
    NetStatus LocalGroupEnum(const std::string& s, int l, std::vector<std::string>& g) override {
        return Timed([&] { return inner_.LocalGroupEnum(s, l, g); });
    }
    NetStatus GroupGetUsers(const std::string& s, const std::string& g, int l,
                            std::vector<std::string>& u) override {
        return Timed([&] { return inner_.GroupGetUsers(s, g, l, u); });
    }
    NetStatus GroupGetMemberGroups(const std::string& s, const std::string& g, int l,
                                   std::vector<AccountName>& m) override {
        return Timed([&] { return inner_.GroupGetMemberGroups(s, g, l, m); });
    }
    NetStatus LocalGroupGetMembers(const std::string& s, const std::string& g, int l,
                                   std::vector<Sid>& m) override {
        return Timed([&] { return inner_.LocalGroupGetMembers(s, g, l, m); });
    }
    NetStatus UserGetInfo(const std::string& s, const std::string& u, int l,
                          UserInfo3& i) override {
        return Timed([&] { return inner_.UserGetInfo(s, u, l, i); });
    }
    NetStatus UserGetGroups(const std::string& s, const std::string& u, int l,
                            std::vector<std::string>& g) override {
        return Timed([&] { return inner_.UserGetGroups(s, u, l, g); });
    }
    NetStatus UserGetLocalGroups(const std::string& s, const std::string& u, int l, std::uint32_t f,
                                 std::vector<std::string>& g) override {
        return Timed([&] { return inner_.UserGetLocalGroups(s, u, l, f, g); });
    }
    NetStatus GetDCName(const std::string& s, const std::string& d, std::string& dc) override {
        return Timed([&] { return inner_.GetDCName(s, d, dc); });
    }
    NetStatus LookupAccountSid(const std::string& s, const Sid& sid, AccountName& n) override {
        return Timed([&] { return inner_.LookupAccountSid(s, sid, n); });
    }
    NetStatus GetPrimaryDomainInfo(const std::string& s, PrimaryDomainInfo& info) override {
        return Timed([&] { return inner_.GetPrimaryDomainInfo(s, info); });
    }

private:
    NetApi& inner_;
};

// The large domain, from the file a user would give.
SampleDirectory LargeDomain() {
    SampleDirectory d = SampleDirectory::FromJson(bench::LargeDirectoryJson(kMembers), "bench");
    d.SetCallLogEnabled(false);
    return d;
}

// A window with the grid and a status line, shown under whatever platform Qt was given.
struct GridWindow {
    QWidget window;
    TReportGrid* grid;
    QLineEdit* status;
    GridWindow() {
        window.resize(672, 583);
        auto* layout = new QVBoxLayout(&window);
        grid = new TReportGrid(&window);
        status = new QLineEdit(&window);
        layout->addWidget(grid, 1);
        layout->addWidget(status);
        window.show();
        QApplication::processEvents();
    }
};

int BenchRun(bool groupColumns) {
    SampleDirectory sample = LargeDomain();
    TimedDirectory timed(sample);
    DirectoryThread calls(timed); // as the window calls the directory
    NoCursor cursor;
    DirectoryAccess dir(calls, cursor);
    dir.QueryTarget = "BENCH";
    dir.DCName = dir.GetDCName("BENCH");
    GridWindow w;
    QtReportHost host(&w.window, w.status);
    UserReport report(dir, w.grid->Table(), cursor, RegionalSettings::UnitedStates());
    report.KeepRecords(true); // the window keeps them for its snapshots
    FixedReportControls controls;
    controls.groupName = "Everybody";
    controls.getGlobalGroups = controls.getLocalGroups = groupColumns;

    timed.spent = {};
    const auto start = Clock::now();
    report.Run(controls, host);
    QApplication::processEvents();
    const double total = Seconds(Clock::now() - start);
    const double directory = Seconds(timed.spent);
    const double overheadUs = (total - directory) / kMembers * 1e6;
    // The status line shows the run's last text within a tenth of a second; waited for, untimed.
    for (const auto until = Clock::now() + std::chrono::seconds(1);
         w.status->text().startsWith(QLatin1String("Busy")) && Clock::now() < until;)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("report run through the directory thread, %d members%s, grid shown: %.3f s total, "
                "%.3f s in directory calls, %.2f us/row beside them (goal < 10), peak RSS %ld MiB  "
                "[%s]\n",
                kMembers, groupColumns ? " with both group columns" : "", total, directory,
                overheadUs, PeakResidentMiB(), w.status->text().toUtf8().constData());
    return 0;
}

int BenchGrid() {
    GridWindow w;
    ReportTable& t = w.grid->Table();
    const auto start = Clock::now();
    t.EmptyAllCells();
    t.SetColumnHeaders(ReportColumnTitles());
    t.SetRowCount(kMembers + 1);
    // Short texts such as "r123c4", made cheaply so that the grid's own work dominates.
    char text[32] = {'r'};
    for (int r = 1; r <= kMembers; ++r) {
        char* rowEnd = std::to_chars(text + 1, text + 16, r).ptr;
        *rowEnd++ = 'c';
        for (int c = 0; c < kReportColumnCount; ++c) {
            char* end = std::to_chars(rowEnd, text + sizeof text, c).ptr;
            t.SetCell(c, r, std::string(text, end));
        }
    }
    QApplication::processEvents();
    const auto filled = Clock::now();
    t.FitColumnWidths(true, 4);
    const auto widths = Clock::now();
    t.FitRowHeights(true, 4);
    QApplication::processEvents();
    const auto heights = Clock::now();
    std::printf("grid alone, %d x %d cells: fill %.3f s, fit widths %.3f s, fit heights %.3f s, "
                "peak RSS %ld MiB (goal < 150)\n",
                kMembers, kReportColumnCount, Seconds(filled - start), Seconds(widths - filled),
                Seconds(heights - widths), PeakResidentMiB());
    return 0;
}

// The program, as a user starts it: `kolmaro report --directory FILE ...`, timed from its start
// to its exit.
int BenchHeadless() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large-domain.json"));
    bench::WriteLargeDirectoryFile(kMembers, file);
    const std::string input = file.toStdString();
    const std::string output = dir.filePath(QStringLiteral("report.json")).toStdString();
    const std::string config = dir.path().toStdString();
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1); // no settings of the one who runs it
        execl(KOLMARO_PROGRAM, KOLMARO_PROGRAM, "report", "--directory", input.c_str(), "--domain",
              "BENCH", "--group", "Everybody", "--format", "json", "--output", output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double total = Seconds(Clock::now() - start);
    const qint64 bytes = QFileInfo(QString::fromStdString(output)).size();
    std::printf("kolmaro report --directory FILE, %d members (%.1f MiB file) to JSON (%.1f MiB): "
                "%.3f s total, peak RSS %ld MiB, exit status %d\n",
                kMembers, static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0),
                static_cast<double>(bytes) / (1024.0 * 1024.0), total, usage.ru_maxrss / 1024,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int RunChild(const char* self, const char* mode) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        int failed = 0;
        for (const char* mode : {"run", "run-groups", "grid", "headless"})
            failed |= RunChild("/proc/self/exe", mode);
        return failed;
    }
    if (argc > 2)
        kMembers = std::max(1, std::atoi(argv[2]));
    if (std::strcmp(argv[1], "headless") == 0) {
        QCoreApplication app(argc, argv);
        return BenchHeadless();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (std::strcmp(argv[1], "run") == 0)
        return BenchRun(false);
    if (std::strcmp(argv[1], "run-groups") == 0)
        return BenchRun(true);
    if (std::strcmp(argv[1], "grid") == 0)
        return BenchGrid();
    std::fprintf(stderr, "usage: %s [run|run-groups|grid|headless] [members]\n", argv[0]);
    return 2;
}
