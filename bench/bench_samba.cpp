// A report of Domain Users (about 2000 members, nearly all through their primary group) with both
// group columns on the test domain controller over loopback, as whole processes side by side in
// one run: `kolmaro report` read over SAMR and over LDAP, rpcclient asking each member what the
// SAMR path asks (queryuser, queryusergroups, two queryuseraliases), ldbsearch with the attributes
// the LDAP reader asks for, and samba-tool listing the members (see ProcessRace.h). Medians of at
// least 5 runs each, in turn, with min and max.
//
// Goals: the report over LDAP at most 2x that ldbsearch, and at most 0.2x the report over SAMR.
//
//   bash scripts/samba-test-servers.sh start
//   bash scripts/samba-test-servers.sh run build/bench/bench_samba [--rounds N] [--group NAME]
//
// With --group and --max-seconds S, a goal of its own instead: the report over LDAP under S
// seconds, and rpcclient left out (a 10,000-member group under 10 s: start the servers with
// KOLMARO_SAMBA_BULK=10000 and give --group BigGroup --max-seconds 10). --skip-rpcclient leaves
// rpcclient out (on servers started with KOLMARO_SAMBA_BULK=10000 Domain Users has 10,030
// members: about 40,000 queries a round).
//
// Measured with --skip-rpcclient on such servers (seconds, min / median / max, the machine shared
// with other builds):
//   kolmaro report --protocol samr   29.807 / 32.040 / 33.546
//   kolmaro report --protocol ldap    2.005 /  2.181 /  2.272
//   ldbsearch, the same attributes    1.715 /  1.771 /  1.880
//   samba-tool group listmembers      0.441 /  0.489 /  0.610
// 1.23x the ldbsearch and 0.068x the report over SAMR: both goals met.
#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

#include "ProcessRace.h"
#include "SambaBenchSupport.h"

using namespace kolmaro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 5;
    std::string group = "Domain Users";
    double maxSeconds = 0;
    bool skipRpcclient = false;
    for (int i = 1; i < argc; ++i)
        skipRpcclient = skipRpcclient || std::strcmp(argv[i], "--skip-rpcclient") == 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(5, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--group") == 0)
            group = argv[i + 1];
        else if (std::strcmp(argv[i], "--max-seconds") == 0)
            maxSeconds = std::atof(argv[i + 1]);
    }
    const auto env = bench::ReadEnv();
    if (env.empty()) {
        std::fprintf(stderr,
                     "The Samba test servers are not running; start them and run this through\n"
                     "  bash scripts/samba-test-servers.sh run %s\n",
                     argv[0]);
        return 2;
    }
    const std::string host = env.at("DC_HOST"), auth = env.at("DC_AUTH"),
                      base = "DC=samdom,DC=test";
    QTemporaryDir config;
    const QProcessEnvironment processEnv = bench::RaceEnvironment(config);
    const auto facts = bench::ReadGroupFacts(host, auth, base, group, processEnv);
    if (!facts) {
        std::fprintf(stderr, "%s has no members on %s\n", group.c_str(), host.c_str());
        return 1;
    }
    auto contenders = bench::ReportContenders(KOLMARO_EXECUTABLE, env.at("DC_DOMAIN"), host, auth,
                                              base, group, *facts);
    // For a group of its own size rpcclient would take minutes a round: it stays out.
    if (maxSeconds > 0 || skipRpcclient)
        contenders.erase(contenders.begin() + 2);
    std::printf("%zu members of %s on %s, both group columns\n", facts->members.size(),
                group.c_str(), host.c_str());
    std::fflush(stdout);
    const auto spreads = bench::Race(contenders, rounds, processEnv);
    if (!spreads)
        return 1;
    bench::PrintSpreads(contenders, *spreads, rounds);
    const double samr = (*spreads)[0].median, ldap = (*spreads)[1].median;
    const double search = (*spreads)[maxSeconds > 0 || skipRpcclient ? 2 : 3].median;
    if (maxSeconds > 0) {
        std::printf("report over LDAP / ldbsearch %.3f\n", ldap / search);
        return bench::Goal("report over LDAP, seconds", ldap, maxSeconds) ? 0 : 1;
    }
    const bool againstSearch = bench::Goal("report over LDAP / ldbsearch", ldap / search, 2.0);
    const bool againstSamr = bench::Goal("report over LDAP / report over SAMR", ldap / samr, 0.2);
    return againstSearch && againstSamr ? 0 : 1;
}
