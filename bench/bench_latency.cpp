// A 500-member report with both group columns over a slow link (the test servers' rig: 25 ms each
// way, a 50 ms round trip), as whole processes side by side in one run: `kolmaro report` read over
// SAMR and over LDAP, rpcclient asking each member what the SAMR path asks, ldbsearch with the
// attributes the LDAP reader asks for, and samba-tool listing the members (see ProcessRace.h).
// Medians of at least 5 runs each, in turn, with min and max.
//
// Goal: the report over LDAP at most 2x that one ldbsearch.
//
// Measured (--host 10.77.0.1 --skip-rpcclient; seconds, min / median / max, on a DC of 12,000
// accounts started with KOLMARO_SAMBA_BULK=10000, the machine shared with other builds):
//   kolmaro report --protocol samr   31.487 / 31.988 / 33.512
//   kolmaro report --protocol ldap    1.944 /  1.998 /  2.022   (before its searches were sent
//                                                               together: 2.866 / 3.376 / 3.645)
//   ldbsearch, the same attributes    0.838 /  0.840 /  0.882   (that run: 0.855 / 0.920 / 1.031)
//   samba-tool group listmembers      0.708 /  0.712 /  0.752
// 2.38x the ldbsearch (before: 3.67x): missed. About 0.85 s of it is the SAMR connection and the
// group list the run opens with, which the LDAP connection waited for.
// Since a read over LDAP opens no SMB session or SAMR pipe (servers of the default size, 2000
// users; a run before it in parentheses):
//   kolmaro report --protocol ldap    1.156 /  1.180 /  1.193   (1.743 / 1.785 / 1.835)
//   ldbsearch, the same attributes    0.754 /  0.762 /  0.782   (0.755 / 0.767 / 0.806)
//   samba-tool group listmembers      0.618 /  0.628 /  0.657   (0.628 / 0.653 / 0.677)
// 1.55x the ldbsearch (before: 2.33x): met. Without the anonymous read that shows the server
// answers before Samba's LDAP client binds with no deadline: 1.051 / 1.093 / 1.120 (1.44x).
// BigGroup (9999 members, --max-seconds 10): the report over LDAP 6.451 / 6.731 / 6.947 (met;
// one run before: 19.6), ldbsearch 2.418 / 2.525 / 2.936, samba-tool 1.102 / 1.186 / 1.225.
//
//   bash scripts/samba-test-servers.sh start
//   bash scripts/samba-test-servers.sh rig 25
//   bash scripts/samba-test-servers.sh rig-run build/bench/bench_latency --host 10.77.0.1
//
// Options: --host NAME (default: the DC's host name, for a run on loopback), --group NAME
// (default Grp500), --rounds N (at least 5), --skip-rpcclient (on the rig rpcclient needs about
// four round trips a query, 2000 queries here: minutes a round). With --max-seconds S, a goal of
// its own instead: the report over LDAP under S seconds, the report over SAMR and rpcclient left
// out (a 10,000-member group under 10 s: start the servers with KOLMARO_SAMBA_BULK=10000 and give
// --group BigGroup --max-seconds 10).
#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

#include "ProcessRace.h"
#include "SambaBenchSupport.h"

using namespace kolmaro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto env = bench::ReadEnv();
    if (env.empty()) {
        std::fprintf(stderr, "The Samba test servers are not running; see the top of %s.\n",
                     __FILE__);
        return 2;
    }
    std::string host = env.at("DC_HOST"), group = "Grp500";
    int rounds = 5;
    bool skipRpcclient = false;
    double maxSeconds = 0;
    for (int i = 1; i < argc; ++i)
        skipRpcclient = skipRpcclient || std::strcmp(argv[i], "--skip-rpcclient") == 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--host") == 0)
            host = argv[i + 1];
        else if (std::strcmp(argv[i], "--group") == 0)
            group = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(5, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--max-seconds") == 0)
            maxSeconds = std::atof(argv[i + 1]);
    }
    const std::string auth = env.at("DC_AUTH"), base = "DC=samdom,DC=test";
    QTemporaryDir config;
    const QProcessEnvironment processEnv = bench::RaceEnvironment(config);
    const auto facts = bench::ReadGroupFacts(host, auth, base, group, processEnv);
    if (!facts) {
        std::fprintf(stderr, "%s has no members on %s\n", group.c_str(), host.c_str());
        return 1;
    }
    auto contenders = bench::ReportContenders(KOLMARO_EXECUTABLE, env.at("DC_DOMAIN"), host, auth,
                                              base, group, *facts);
    if (skipRpcclient || maxSeconds > 0)
        contenders.erase(contenders.begin() + 2);
    if (maxSeconds > 0)
        contenders.erase(contenders.begin());
    std::printf("%zu members of %s on %s, both group columns\n", facts->members.size(),
                group.c_str(), host.c_str());
    std::fflush(stdout);
    const auto spreads = bench::Race(contenders, rounds, processEnv);
    if (!spreads)
        return 1;
    bench::PrintSpreads(contenders, *spreads, rounds);
    if (maxSeconds > 0) {
        std::printf("report over LDAP / ldbsearch %.3f\n",
                    (*spreads)[0].median / (*spreads)[1].median);
        return bench::Goal("report over LDAP, seconds", (*spreads)[0].median, maxSeconds) ? 0 : 1;
    }
    const double search = (*spreads)[skipRpcclient ? 2 : 3].median;
    return bench::Goal("report over LDAP / ldbsearch", (*spreads)[1].median / search, 2.0) ? 0 : 1;
}
