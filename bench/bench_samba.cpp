// A report of Domain Users on the test domain controller (about 2000 members, nearly all of them
// through their primary group, which the backend reads from the directory service) through the
// Samba backend, against rpcclient asking the same accounts over one connection, in the same run:
// without the group columns (rpcclient: queryuser) and with both (queryuser + queryusergroups +
// two queryuseraliases). Goal: at most 0.5x rpcclient's time without, 1.0x with. The member
// listing is part of the report's time.
//
//   bash scripts/samba-test-servers.sh start
//   bash scripts/samba-test-servers.sh run build/bench/bench_samba [--repeat N] [--group NAME]
#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SambaBenchSupport.h"
#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "samba/SambaDirectory.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

using bench::QuietHost;
using bench::ReadEnv;
using bench::Seconds;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// rpcclient running `commands` (one a line, on its standard input: a -c argument cannot hold
// 8000 of them) over one connection; its time, or a negative number on failure.
double TimeRpcclient(const std::string& host, const std::string& auth,
                     const std::string& commands) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    p.start("rpcclient", {"-A", QString::fromStdString(auth), QString::fromStdString(host)});
    p.write(QByteArray::fromStdString(commands));
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "rpcclient failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return Seconds(start);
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

    const auto env = ReadEnv();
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
    DirectoryAccess dir(backend, cursor);
    dir.QueryTarget = env.at("DC_DOMAIN");
    dir.DCName = dir.GetDCName(dir.QueryTarget);
    ReportTable table;
    UserReport report(dir, table, cursor, RegionalSettings::UnitedStates());
    QuietHost reportHost;
    FixedReportControls controls;
    controls.groupName = group;

    // The members, their relative ids and the domain's SID, for rpcclient's commands.
    const auto listingStart = Clock::now();
    const std::vector<std::string> members = dir.GetGlobalGroupMembers(group);
    const double listing = Seconds(listingStart);
    std::string domainSid;
    {
        QProcess p;
        p.start("rpcclient", {"-A", QString::fromStdString(auth), QString::fromStdString(host),
                              "-c", QString::fromStdString("lookupnames " + members.front())});
        p.waitForFinished(-1);
        const std::string out = p.readAllStandardOutput().toStdString();
        const auto sidStart = out.find("S-1-");
        const std::string sid = out.substr(sidStart, out.find(' ', sidStart) - sidStart);
        domainSid = sid.substr(0, sid.rfind('-'));
    }
    std::string infoOnly, withGroups;
    for (const std::string& m : members) {
        const UserInfo3 info = dir.GetDomainUserInfo(3, m);
        char rid[16];
        std::snprintf(rid, sizeof rid, "0x%x", info.user_id);
        const std::string sid = domainSid + "-" + std::to_string(info.user_id);
        infoOnly += "queryuser " + m + "\n";
        withGroups += "queryuser " + m + "\nqueryusergroups " + rid + "\nqueryuseraliases domain " +
                      sid + "\nqueryuseraliases builtin " + sid + "\n";
    }
    std::printf("%zu members of %s on %s (%s), median of %d; the member listing alone %.3f s\n",
                members.size(), group.c_str(), dir.DCName.c_str(), host.c_str(), repeat, listing);
    std::fflush(stdout);

    bool met = true;
    for (const bool groups : {false, true}) {
        controls.getGlobalGroups = controls.getLocalGroups = groups;
        std::vector<double> ours, theirs;
        for (int r = 0; r < repeat; ++r) {
            const auto start = Clock::now();
            report.Run(controls, reportHost);
            ours.push_back(Seconds(start));
            const double t = TimeRpcclient(host, auth, groups ? withGroups : infoOnly);
            if (t < 0)
                return 1;
            theirs.push_back(t);
        }
        const double a = Median(ours), b = Median(theirs), ratio = a / b, goal = groups ? 1.0 : 0.5;
        met = met && ratio <= goal;
        std::printf(
            "%-20s report %7.3f s (%.2f ms/user)   rpcclient %7.3f s (%.2f ms/user)   ratio %.2f "
            "(goal <= %.1f: %s)   [%s]\n",
            groups ? "with group columns" : "no group columns", a, 1000 * a / members.size(), b,
            1000 * b / members.size(), ratio, goal, ratio <= goal ? "met" : "MISSED",
            reportHost.status.c_str());
        std::fflush(stdout);
    }
    return met ? 0 : 1;
}
