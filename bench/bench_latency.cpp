// A 500-member report with both group columns through the Samba backend on the directory thread
// (as the window runs it, reading ahead), against rpcclient making the same queries over one
// connection, in the same run. Run it on the slow link of the test servers' script and on plain
// loopback:
//
//   bash scripts/samba-test-servers.sh start
//   bash scripts/samba-test-servers.sh rig 25      # 25 ms each way
//   bash scripts/samba-test-servers.sh rig-run build/bench/bench_latency --host 10.77.0.1 --goal
//   0.1 bash scripts/samba-test-servers.sh run build/bench/bench_latency --goal 0.3
//
// Options: --host NAME (default: the DC's host name), --group NAME (default Grp500),
// --connections N (connections per server the overlapping calls spread over), --goal RATIO,
// --skip-rpcclient.
#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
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

using bench::QuietHost;
using bench::ReadEnv;
using bench::Seconds;

std::string Rpcclient(const std::string& host, const std::string& auth, const std::string& cmd) {
    QProcess p;
    p.start("rpcclient", {"-A", QString::fromStdString(auth), QString::fromStdString(host), "-c",
                          QString::fromStdString(cmd)});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto env = ReadEnv();
    if (env.empty()) {
        std::fprintf(stderr, "The Samba test servers are not running; see the top of %s.\n",
                     __FILE__);
        return 2;
    }
    std::string host = env.at("DC_HOST"), group = "Grp500";
    const std::string auth = env.at("DC_AUTH");
    int connections = SambaDirectory::kDefaultConnectionsPerServer;
    double goal = 0;
    bool skipRpcclient = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--host")
            host = next();
        else if (a == "--group")
            group = next();
        else if (a == "--connections")
            connections = std::atoi(next().c_str());
        else if (a == "--goal")
            goal = std::atof(next().c_str());
        else if (a == "--skip-rpcclient")
            skipRpcclient = true;
    }

    std::string error;
    auto credentials = SambaCredentials::FromAuthFile(auth, error);
    if (!credentials) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    SambaDirectory backend(std::move(*credentials));
    backend.SetConnectionsPerServer(connections);
    DirectoryThread thread(backend, std::chrono::seconds(60));
    NoCursor cursor;
    DirectoryAccess dir(thread, cursor);
    dir.QueryTarget = env.at("DC_DOMAIN");
    dir.DCName = "\\\\" + host;
    ReportTable table;
    UserReport report(dir, table, cursor, RegionalSettings::UnitedStates());
    QuietHost reportHost;
    FixedReportControls controls;
    controls.groupName = group;
    controls.getGlobalGroups = controls.getLocalGroups = true;

    // The members and their relative ids, for rpcclient's commands.
    const std::vector<std::string> members = dir.GetGlobalGroupMembers(group);
    const std::string lookup = Rpcclient(host, auth, "lookupnames " + members.front());
    const auto sidStart = lookup.find("S-1-");
    if (members.empty() || sidStart == std::string::npos) {
        std::fprintf(stderr, "no members or no SID: %s\n", lookup.c_str());
        return 1;
    }
    const std::string sid = lookup.substr(sidStart, lookup.find(' ', sidStart) - sidStart);
    const std::string domainSid = sid.substr(0, sid.rfind('-'));
    // The relative ids, named in a few calls: asking for each record would cost minutes here.
    std::map<std::string, std::string> rids;
    for (std::size_t i = 0; i < members.size(); i += 100) {
        std::string names;
        for (std::size_t k = i; k < std::min(members.size(), i + 100); ++k)
            names += " " + members[k];
        std::istringstream out(Rpcclient(host, auth, "samlookupnames domain" + names));
        std::string word, name, rid;
        while (out >> word >> name >> rid) { // "name alice: 0x44f (1)"
            std::string type;
            out >> type;
            rids[name.substr(0, name.size() - 1)] = rid;
        }
    }
    std::string commands;
    for (const std::string& m : members) {
        const std::string rid = rids[m];
        const std::string usid = domainSid + "-" + std::to_string(std::stoul(rid, nullptr, 16));
        commands += "queryuser " + m + "\nqueryusergroups " + rid + "\nqueryuseraliases domain " +
                    usid + "\nqueryuseraliases builtin " + usid + "\n";
    }
    std::printf("%zu members of %s on %s, both group columns, %d connection(s) per server\n",
                members.size(), group.c_str(), host.c_str(), connections);
    std::fflush(stdout);

    const auto start = Clock::now();
    report.Run(controls, reportHost);
    const double ours = Seconds(start);
    std::printf("kolmaro   %8.3f s (%.2f ms/user)   [%s]\n", ours, 1000 * ours / members.size(),
                reportHost.status.c_str());
    std::fflush(stdout);
    if (skipRpcclient)
        return 0;

    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto rstart = Clock::now();
    p.start("rpcclient", {"-A", QString::fromStdString(auth), QString::fromStdString(host)});
    p.write(QByteArray::fromStdString(commands));
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "rpcclient failed: %s\n", p.readAllStandardError().constData());
        return 1;
    }
    const double theirs = Seconds(rstart);
    const double ratio = ours / theirs;
    std::printf("rpcclient %8.3f s (%.2f ms/user)\nratio     %8.3f", theirs,
                1000 * theirs / members.size(), ratio);
    if (goal > 0)
        std::printf("   (goal <= %.2f: %s)", goal, ratio <= goal ? "met" : "MISSED");
    std::printf("\n");
    return goal > 0 && ratio > goal ? 1 : 0;
}
