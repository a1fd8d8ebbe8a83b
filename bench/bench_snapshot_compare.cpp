// Time of `kolmaro report --compare` over 100,000 members against the same report alone (to
// JSON, the default output), and of writing the snapshot. Goal: the compare costs at most 1.2
// times the report alone. The snapshot compared with is of the same group a week earlier, with
// one member in a hundred changed, added or removed.
//
//   bench_snapshot_compare [members] [rounds]   (100,000 members, 3 rounds: the median counts)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/HeadlessReport.h"
#include "export/SnapshotCompare.h"
#include "export/SnapshotFile.h"
#include "sample/SampleDirectory.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

// The group of `members`; `week` 1 changes one member in a hundred of week 0's.
SampleDirectory Domain(int members, int week) {
    SampleDirectory d;
    d.SetCallLogEnabled(false);
    d.AddDomain("BENCH", "\\\\DC1");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"BENCH"});
    d.AddGroup("BENCH", "Everybody");
    char name[32];
    for (int i = 0; i < members; ++i) {
        const bool changed = week == 1 && i % 100 == 7;
        if (week == 1 && i % 100 == 3)
            continue; // left the group
        std::snprintf(name, sizeof name, "user%06d", i);
        UserInfo3 u;
        u.name = changed && i % 200 == 7 ? std::string(name) + ".new" : name;
        u.user_id = static_cast<std::uint32_t>(100000 + i);
        u.priv = static_cast<std::uint32_t>(i % 3);
        u.password_age = static_cast<std::uint32_t>((i % 400) * 86400 + i % 86400);
        u.full_name = std::string("Bench User ") + std::to_string(i);
        u.comment = "Account " + std::to_string(i);
        u.home_dir_drive = "H:";
        u.home_dir = std::string("\\\\fs1\\home\\") + name;
        u.last_logon = static_cast<std::uint32_t>(1700000000 + i * 37);
        u.acct_expires = (i % 10 == 0) ? 1900000000u : TIMEQ_FOREVER;
        u.bad_pw_count = static_cast<std::uint32_t>(i % 6);
        u.num_logons = static_cast<std::uint32_t>(i % 1000);
        u.flags = changed ? UF_ACCOUNTDISABLE : 0;
        d.AddUser("BENCH", u);
        d.AddGroupMember("BENCH", "Everybody", u.name);
    }
    if (week == 1)
        for (int i = members; i < members + members / 100; ++i) {
            std::snprintf(name, sizeof name, "user%06d", i);
            UserInfo3 u;
            u.name = name;
            u.user_id = static_cast<std::uint32_t>(100000 + i);
            d.AddUser("BENCH", u);
            d.AddGroupMember("BENCH", "Everybody", name);
        }
    return d;
}

std::string TempFile(const char* name) {
    return QDir::temp().filePath(QString::fromLatin1(name)).toStdString();
}

// Seconds of one command-line run with `options` on `directory`; its exit status in `status`.
double Timed(SampleDirectory& directory, const HeadlessOptions& options, int& status) {
    std::ostringstream out, err;
    const auto start = Clock::now();
    status = RunHeadlessReport(options, directory, RegionalSettings::UnitedStates(), out, err);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int members = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    SampleDirectory lastWeek = Domain(members, 0);
    SampleDirectory thisWeek = Domain(members, 1);

    HeadlessOptions options;
    options.target = "BENCH";
    options.group = "Everybody";
    options.timeoutSeconds = 600;
    options.format = HeadlessOptions::Format::Snapshot;
    options.outputFile = TempFile("kolmaro-bench-snapshot.json");
    int status = 0;
    std::vector<double> snapshot, report, compare;
    for (int r = 0; r < rounds; ++r)
        snapshot.push_back(Timed(lastWeek, options, status));
    const qint64 bytes = QFileInfo(QString::fromStdString(options.outputFile)).size();

    HeadlessOptions alone = options;
    alone.format = HeadlessOptions::Format::Json;
    alone.outputFile = TempFile("kolmaro-bench-report.json");
    HeadlessOptions compared = options;
    compared.format = HeadlessOptions::Format::Text;
    compared.compareFile = options.outputFile;
    compared.outputFile = TempFile("kolmaro-bench-changes.txt");
    int compareStatus = 0;
    for (int r = 0; r < rounds; ++r) {
        report.push_back(Timed(thisWeek, alone, status));
        compare.push_back(Timed(thisWeek, compared, compareStatus));
    }
    // The parts the compare adds: reading the old snapshot, and comparing.
    const auto readStart = Clock::now();
    const Snapshot old = ReadSnapshotFile(options.outputFile);
    const auto readEnd = Clock::now();
    const SnapshotChanges changes = CompareSnapshots(old, old);
    const double readSeconds = std::chrono::duration<double>(readEnd - readStart).count();
    const double compareSeconds = std::chrono::duration<double>(Clock::now() - readEnd).count();
    const qint64 changeBytes = QFileInfo(QString::fromStdString(compared.outputFile)).size();
    for (const std::string& f : {options.outputFile, alone.outputFile, compared.outputFile})
        QFile::remove(QString::fromStdString(f));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double ratio = Median(compare) / Median(report);
    std::printf("%d members, median of %d rounds:\n"
                "  report alone to JSON          %.3f s\n"
                "  report to a snapshot          %.3f s (%.1f MiB)\n"
                "  report --compare, text out    %.3f s (%.1f KiB of changes, exit %d)\n"
                "  of which reading the snapshot %.3f s, comparing it with itself %.3f s%s\n"
                "  compare / report alone        %.2f (goal: at most 1.20)  peak RSS %ld MiB\n",
                members, rounds, Median(report), Median(snapshot),
                static_cast<double>(bytes) / (1024.0 * 1024.0), Median(compare),
                static_cast<double>(changeBytes) / 1024.0, compareStatus, readSeconds,
                compareSeconds, changes.Any() ? " (found changes!)" : "", ratio,
                usage.ru_maxrss / 1024);
    return status == 0 && compareStatus == kHeadlessChangesFound ? 0 : 1;
}
