// A 500-member report with both group columns over a slow link (the test servers' rig: 25 ms each
// way, a 50 ms round trip), as whole processes side by side in one run: `kolmaro report` read over
// SAMR and over LDAP, rpcclient asking each member what the SAMR path asks, ldbsearch with the
// attributes the LDAP reader asks for, and samba-tool listing the members (see ProcessRace.h).
// Medians of at least 5 runs each, in turn, with min and max.
//
// Goal: the report over LDAP at most 2x that one ldbsearch.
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
