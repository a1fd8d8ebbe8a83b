// A report of Domain Users on the test domain (about 2000 members) on the directory thread, as
// the window and the command line run it: asking the controller found alone, against asking
// both test controllers (DC1 and DC2) for every member, in the same run. Goal: asking both takes
// at most 1.3x the time of asking one, since a member's controllers are asked together.
//
//   bash scripts/samba-test-servers.sh start
//   bash scripts/samba-test-servers.sh run build/bench/bench_every_controller [--repeat N]
//       [--group NAME]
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
#include "table/ReportTable.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeat = 3;
    std::string group = "Domain Users";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--group") == 0)
            group = argv[i + 1];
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
    dir.DCName = dir.GetDCName(dir.QueryTarget);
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
    const double one = Median(times[0]), both = Median(times[1]), ratio = both / one;
    const std::size_t n = report.MemberNames().size();
    std::printf("%zu members of %s, median of %d\n", n, group.c_str(), repeat);
    std::printf("one controller   %7.3f s (%.2f ms/user)   [%s]\n", one, 1000 * one / n,
                status[0].c_str());
    std::printf("every controller %7.3f s (%.2f ms/user)   [%s]\n", both, 1000 * both / n,
                status[1].c_str());
    std::printf("ratio %.2f (goal <= 1.3: %s)\n", ratio, ratio <= 1.3 ? "met" : "MISSED");
    return ratio <= 1.3 ? 0 : 1;
}
