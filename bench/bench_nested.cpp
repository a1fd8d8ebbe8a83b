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
//
// With --samba, against the test DC over loopback instead, as whole `kolmaro report` processes in
// turn (ProcessRace.h, 5 runs each by default): NestBulk, whose 49 nested groups two levels deep
// hold BigGroup's 2,000 users, with --nested over LDAP and over SAMR, against BigGroup without it
// over LDAP. Goal: the nested report over LDAP at most 1.5x the direct one (ratio of medians).
// Measured (seconds, min / median / max): direct 0.872 / 0.896 / 0.907, nested over LDAP
// 1.021 / 1.055 / 1.079 (1.18x: met), nested over SAMR 2.458 / 2.517 / 2.829 (LDAP 0.42x of it).
//
//   bash scripts/samba-test-servers.sh run build/bench/bench_nested --samba [--rounds N]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProcessRace.h"
#include "SambaBenchSupport.h"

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

// The nested report against the direct one on the test DC; the exit status says whether the
// goal is met.
int RaceOnTheTestDc(int rounds) {
    const auto env = bench::ReadEnv();
    if (env.empty()) {
        std::fprintf(stderr, "The Samba test servers are not running; start them and run this "
                             "through\n  bash scripts/samba-test-servers.sh run bench_nested "
                             "--samba\n");
        return 2;
    }
    QTemporaryDir config;
    const QProcessEnvironment processEnv = bench::RaceEnvironment(config);
    const auto report = [&](const char* group, const char* protocol, bool nested) {
        QStringList args = {"report",
                            "--domain",
                            QString::fromStdString(env.at("DC_DOMAIN")),
                            "--controller",
                            QString::fromStdString(env.at("DC_HOST")),
                            "--group",
                            group,
                            "--format",
                            "tsv",
                            "--authentication-file",
                            QString::fromStdString(env.at("DC_AUTH")),
                            "--protocol",
                            protocol};
        if (nested)
            args << "--nested";
        const std::string label =
            std::string(nested ? "--nested " : "") + group + " --protocol " + protocol;
        return bench::Contender{label, KOLMARO_EXECUTABLE, args, {}, {}};
    };
    const std::vector<bench::Contender> contenders = {report("BigGroup", "ldap", false),
                                                      report("NestBulk", "ldap", true),
                                                      report("NestBulk", "samr", true)};
    std::printf("BigGroup's %s users on %s: directly, and through NestBulk's 49 nested groups\n",
                env.count("BULK") != 0 ? env.at("BULK").c_str() : "?", env.at("DC_HOST").c_str());
    std::fflush(stdout);
    const auto spreads = bench::Race(contenders, rounds, processEnv);
    if (!spreads)
        return 1;
    bench::PrintSpreads(contenders, *spreads, rounds);
    const bench::Spread direct = (*spreads)[0], ldap = (*spreads)[1], samr = (*spreads)[2];
    std::printf("nested over LDAP / direct: min %.2f, median %.2f, max %.2f\n",
                ldap.min / direct.min, ldap.median / direct.median, ldap.max / direct.max);
    std::printf("nested over LDAP / nested over SAMR (median) %.2f\n", ldap.median / samr.median);
    return bench::Goal("nested over LDAP / direct (medians)", ldap.median / direct.median, 1.5) ? 0
                                                                                                : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--samba") == 0) {
        QCoreApplication app(argc, argv);
        const int rounds =
            argc > 3 && std::strcmp(argv[2], "--rounds") == 0 ? std::max(5, std::atoi(argv[3])) : 5;
        return RaceOnTheTestDc(rounds);
    }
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
