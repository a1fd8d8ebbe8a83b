// Time and peak memory of a report that includes nested groups: 100,000 users reached through
// 1,111 groups four levels deep (a company of 10 divisions of 10 departments of 10 teams of 100
// users), with a user in two branches at every team and a cycle at every department, on the
// sample directory. Times the walk alone, then the whole report run into the table, against the
// run without nesting of a group that holds the same users directly.
// Goal: the walk in under a second and peak memory under 400 MiB. The nested run's extra time
// over the flat one is mostly the sample's own answer to each group's listing, which scans
// every account for those whose primary group it is.
//
//   bench_nested [users per team]   (100 by default)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "directory/DirectoryAccess.h"
#include "directory/NestedMembers.h"
#include "directory/UserReport.h"
#include "sample/SampleDirectory.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBranches = 10;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

class QuietHost final : public ReportHost {
public:
    void SetStatusText(const std::string& text) override { status = text; }
    void SetCaption(const std::string&) override {}
    void ProcessEvents() override {}
    std::string status;
};

SampleDirectory NestedDomain(int perTeam) {
    SampleDirectory d;
    d.SetCallLogEnabled(false);
    d.AddDomain("BENCH", "\\\\DC1");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"BENCH"});
    d.AddGroup("BENCH", "Company");
    d.AddGroup("BENCH", "Flat");
    int n = 0;
    std::string previousFirst;
    for (int a = 0; a < kBranches; ++a) {
        const std::string division = "Division " + std::to_string(a);
        d.AddGroup("BENCH", division);
        d.AddGroupMember("BENCH", "Company", division);
        for (int b = 0; b < kBranches; ++b) {
            const std::string department = division + "." + std::to_string(b);
            d.AddGroup("BENCH", department);
            d.AddGroupMember("BENCH", division, department);
            d.AddGroupMember("BENCH", department, division); // a cycle
            for (int c = 0; c < kBranches; ++c) {
                const std::string team = department + "." + std::to_string(c);
                d.AddGroup("BENCH", team);
                d.AddGroupMember("BENCH", department, team);
                if (!previousFirst.empty())
                    d.AddGroupMember("BENCH", team, previousFirst); // in two branches
                for (int u = 0; u < perTeam; ++u, ++n) {
                    UserInfo3 user;
                    user.name = "user" + std::to_string(n);
                    user.full_name = "Nested User " + std::to_string(n);
                    user.last_logon = static_cast<std::uint32_t>(1700000000 + n * 37);
                    d.AddUser("BENCH", user);
                    d.AddGroupMember("BENCH", team, user.name);
                    d.AddGroupMember("BENCH", "Flat", user.name);
                    if (u == 0)
                        previousFirst = user.name;
                }
            }
        }
    }
    return d;
}

} // namespace

int main(int argc, char** argv) {
    const int perTeam = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    SampleDirectory sample = NestedDomain(perTeam);
    NoCursor cursor;
    DirectoryAccess dir(sample, cursor);
    dir.QueryTarget = "BENCH";
    dir.DCName = "\\\\DC1";

    auto start = Clock::now();
    const NestedListing listing =
        ExpandGlobalGroup(dir, "Company", [](std::size_t) { return true; });
    const double walk = Seconds(Clock::now() - start);

    ReportTable table;
    UserReport report(dir, table, cursor, RegionalSettings::UnitedStates());
    FixedReportControls controls;
    controls.groupName = "Company";
    controls.includeNested = true;
    QuietHost host;
    start = Clock::now();
    report.Run(controls, host);
    const double run = Seconds(Clock::now() - start);

    controls.groupName = "Flat";
    controls.includeNested = false;
    start = Clock::now();
    report.Run(controls, host);
    const double flat = Seconds(Clock::now() - start);

    std::printf("walk: %zu members through %d groups in %.3f s\n", listing.members.size(),
                1 + kBranches + kBranches * kBranches + kBranches * kBranches * kBranches, walk);
    std::printf("run:  %.3f s nested, %.3f s flat (%.2fx)\n", run, flat, run / flat);
    std::printf("peak: %ld MiB\n", PeakResidentMiB());
    return listing.members.size() ==
                   static_cast<std::size_t>(perTeam) * kBranches * kBranches * kBranches
               ? 0
               : 1;
}
