// A report of BigGroup (2000 members) on the test domain on the directory thread, as the window
// and the command line run it: asking the controller found alone, against asking both test
// controllers (DC1 and DC2), in the same run, in turn. Read over LDAP (the default), DC1 gives the
// members and their records a page of 100 at a time and DC2 is asked, at the same time, in one
// search per page for what it keeps of its own; with --protocol samr every member is asked of
// each controller over SAMR. Min, median and max of 5 or more runs each, after one warm-up run.
//
// Goal: asking both takes at most 1.3x the time of asking one on loopback, and at most 1.5x on
// the rig's slow link (25 ms each way), as medians.
//
//   bash scripts/samba-test-servers.sh start
//   bash scripts/samba-test-servers.sh run build/bench/bench_every_controller
//   bash scripts/samba-test-servers.sh rig 25
//   bash scripts/samba-test-servers.sh rig-run build/bench/bench_every_controller --rig
//
// Options: --repeat N (at least 5), --group NAME, --protocol auto | ldap | samr, --rig (reach
// DC1 by its DNS name, which the rig's client names for its end of the slow link, instead of
// finding it: the rig has no DNS; the goal is then 1.5).
//
// Measured (BigGroup, medians of 5 in seconds with min-max; one controller, then both):
//   loopback, LDAP: 0.80 (0.68-1.00), 0.81 (0.69-1.00): ratio 1.01; other runs 1.13 and 0.93
//   rig 25 ms, LDAP: 3.56 (3.48-3.82), 3.84 (3.67-3.89): ratio 1.08; another run 1.03
//   loopback, SAMR: 2.71 (2.57-2.93), 3.68 (3.45-4.07): ratio 1.36 (no goal; 1.7-1.8 measured
//   earlier on Domain Users)
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SambaBenchSupport.h"
#include "directory/DirectoryAccess.h"
#include "directory/EveryControllerDirectory.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "samba/SambaDirectory.h"
#include "settings/ReadProtocol.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

struct Spread {
    double min, median, max;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeat = 5;
    bool rig = false;
    std::string group = "BigGroup";
    ReadProtocol protocol = ReadProtocol::Auto;
    for (int i = 1; i < argc; ++i)
        rig = rig || std::strcmp(argv[i], "--rig") == 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(5, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--group") == 0)
            group = argv[i + 1];
        else if (std::strcmp(argv[i], "--protocol") == 0)
            protocol = std::strcmp(argv[i + 1], "samr") == 0   ? ReadProtocol::Samr
                       : std::strcmp(argv[i + 1], "ldap") == 0 ? ReadProtocol::Ldap
                                                               : ReadProtocol::Auto;
    }
    const auto env = bench::ReadEnv();
    if (env.empty() || env.count("DC2_HOST") == 0) {
        std::fprintf(stderr,
                     "The Samba test servers (with DC2) are not running; start them and run this\n"
                     "through  bash scripts/samba-test-servers.sh run %s\n",
                     argv[0]);
        return 2;
    }
    std::string error;
    auto credentials = SambaCredentials::FromAuthFile(env.at("DC_AUTH"), error);
    if (!credentials) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    SambaDirectory backend(std::move(*credentials));
    EveryControllerDirectory every(backend);
    DirectoryThread calls(every);
    NoCursor cursor;
    DirectoryAccess dir(calls, cursor);
    dir.QueryTarget = env.at("DC_DOMAIN");
    dir.DCName = rig ? "\\\\" + env.at("DC_HOST") : dir.GetDCName(dir.QueryTarget);
    dir.Protocol = protocol;
    ReportTable table;
    UserReport report(dir, table, cursor, RegionalSettings::UnitedStates());
    report.AskEveryControllerThrough(&every);
    bench::QuietHost host;
    FixedReportControls controls;
    controls.groupName = group;

    std::vector<double> times[2];
    std::string status[2];
    // Alternating, so that a change in the machine's load meets both alike; the first run of
    // each warms the connections and is not counted.
    for (int r = 0; r <= repeat; ++r) {
        for (const bool all : {false, true}) {
            controls.askEveryController = all;
            const auto start = Clock::now();
            report.Run(controls, host);
            if (r > 0)
                times[all].push_back(bench::Seconds(start));
            status[all] = host.status;
        }
    }
    const Spread one = SpreadOf(times[0]), both = SpreadOf(times[1]);
    const double ratio = both.median / one.median, goal = rig ? 1.5 : 1.3;
    const std::size_t n = report.MemberNames().size();
    std::printf("%zu members of %s, %d runs each\n", n, group.c_str(), repeat);
    for (const bool all : {false, true}) {
        const Spread& t = all ? both : one;
        std::printf("%s  median %7.3f s (%.2f ms/user)  min %.3f  max %.3f   [%s]\n",
                    all ? "every controller" : "one controller  ", t.median, 1000 * t.median / n,
                    t.min, t.max, status[all].c_str());
    }
    std::printf("ratio of medians %.2f (min %.2f, max %.2f; goal <= %.1f: %s)\n", ratio,
                both.min / one.min, both.max / one.max, goal, ratio <= goal ? "met" : "MISSED");
    return ratio <= goal ? 0 : 1;
}
