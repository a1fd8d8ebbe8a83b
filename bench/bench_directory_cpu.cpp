// How much of a report's wall time the client spends on its own processors: a report of Domain
// Users on the test domain controller through the Samba backend over SAMR (--protocol samr) on a
// directory thread, as the program makes it, without and with the group columns, against rpcclient
// asking for the same accounts (queryuser) over one connection. The report's processor time is the
// whole process's (every thread, user and system); rpcclient's is its own. It also prints the SAMR
// calls a member. Goal: the report's share at most 0.20 of its wall time (its calls wait for the
// server and should not keep a processor busy meanwhile).
//
//   bash scripts/samba-test-servers.sh start
//   bash scripts/samba-test-servers.sh run build/bench/bench_directory_cpu [--group NAME]
//
// Measured (2031 members, loopback, five runs, min / median / max; wall and processor seconds):
//
//                          wall                   processor              share
//   no group columns       1.600 / 1.847 / 2.151  0.681 / 0.782 / 0.926  0.41 / 0.43 / 0.44
//   with group columns     3.664 / 3.802 / 4.433  0.959 / 1.004 / 1.223  0.25 / 0.27 / 0.29
//   rpcclient queryuser    8.432 / 9.207 / 12.480 1.586 / 1.834 / 2.139  0.17 / 0.19 / 0.20
//
// Before the group columns reused the user handle, named each group once per listing and asked
// about local groups several members at a time, the same runs gave 5.481 / 5.676 / 5.811 s wall,
// 1.892 / 1.910 / 2.067 s processor and 0.33 / 0.35 / 0.36 with the group columns (about 7.5 calls
// a member then, 4.4 now); without them nothing changed (3.05 calls a member). The goal is missed:
// docs/samba-backend.md ("The processor's share of a SAMR report") says where the time goes.
#include <QCoreApplication>
#include <QProcess>

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SambaBenchSupport.h"
#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "samba/SambaDirectory.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Share {
    double wall = 0, cpu = 0;
    double Ratio() const { return wall > 0 ? cpu / wall : 0; }
};

// rpcclient running `commands` over one connection; a negative wall time on failure.
Share RunRpcclient(const std::string& host, const std::string& auth, const std::string& commands) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    p.start("rpcclient", {"-A", QString::fromStdString(auth), QString::fromStdString(host)});
    p.write(QByteArray::fromStdString(commands));
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {-1, 0};
    return {bench::Seconds(start), CpuSeconds(RUSAGE_CHILDREN) - before};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string group = "Domain Users";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--group") == 0)
            group = argv[i + 1];

    const auto env = bench::ReadEnv();
    if (env.empty()) {
        std::fprintf(stderr,
                     "The Samba test servers are not running; start them and run this through\n"
                     "  bash scripts/samba-test-servers.sh run %s\n",
                     argv[0]);
        return 2;
    }
    const std::string host = env.at("DC_HOST"), auth = env.at("DC_AUTH");
    std::string error;
    auto credentials = SambaCredentials::FromAuthFile(auth, error);
    if (!credentials) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    SambaDirectory backend(std::move(*credentials));
    NoCursor cursor;
    // The calls run as the program's do: on a directory thread, overlapping.
    DirectoryThread calls(backend);
    DirectoryAccess dir(calls, cursor);
    dir.QueryTarget = env.at("DC_DOMAIN");
    dir.Protocol = ReadProtocol::Samr; // the named pipes' path; LDAP has a benchmark of its own
    dir.DCName = dir.GetDCName(dir.QueryTarget);
    ReportTable table;
    UserReport report(dir, table, cursor, RegionalSettings::UnitedStates());
    bench::QuietHost reportHost;
    FixedReportControls controls;
    controls.groupName = group;

    const std::vector<std::string> members = dir.GetGlobalGroupMembers(group);
    std::string commands;
    for (const std::string& m : members)
        commands += "queryuser " + m + "\n";
    std::printf("%zu members of %s on %s\n", members.size(), group.c_str(), host.c_str());

    bool met = true;
    for (const bool groups : {false, true}) {
        controls.getGlobalGroups = controls.getLocalGroups = groups;
        const std::uint64_t resumes = calls.Resumes(), sent = backend.CallsMade();
        const double before = CpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        report.Run(controls, reportHost);
        const Share ours{bench::Seconds(start), CpuSeconds(RUSAGE_SELF) - before};
        met = met && ours.Ratio() <= 0.20;
        const auto perMember = [&](std::uint64_t n) {
            return static_cast<double>(n) /
                   static_cast<double>(std::max<std::size_t>(members.size(), 1));
        };
        std::printf("%-20s wall %6.3f s  cpu %6.3f s  share %.2f (goal <= 0.20: %s)  a member: "
                    "%.1f switches to calls, %.2f SAMR calls  [%s]\n",
                    groups ? "with group columns" : "no group columns", ours.wall, ours.cpu,
                    ours.Ratio(), ours.Ratio() <= 0.20 ? "met" : "MISSED",
                    perMember(calls.Resumes() - resumes), perMember(backend.CallsMade() - sent),
                    reportHost.status.c_str());
        std::fflush(stdout);
    }
    const Share theirs = RunRpcclient(host, auth, commands);
    if (theirs.wall < 0) {
        std::fprintf(stderr, "rpcclient failed\n");
        return 1;
    }
    std::printf("rpcclient queryuser   wall %6.3f s  cpu %6.3f s  share %.2f\n", theirs.wall,
                theirs.cpu, theirs.Ratio());
    return met ? 0 : 1;
}
