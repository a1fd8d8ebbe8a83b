#pragma once
// Whole processes timed side by side against the Samba test servers: `kolmaro report` read over
// SAMR and over LDAP, rpcclient asking what SAMR is asked, ldbsearch with the attributes the LDAP
// reader asks for, and samba-tool listing the members. Each runs from its process start to its
// exit (logon, connections and output included), once per round in turn, so that a slow moment of
// the machine falls on all of them.
#include "samba/SambaLdapReader.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kolmaro::bench {

struct Contender {
    std::string label;
    QString program;
    QStringList args;
    QByteArray input;               // its standard input
    std::map<QString, QString> env; // added to the environment
};

struct Spread {
    double min = 0, median = 0, max = 0;
};

// One run of `c`: seconds from start to exit, or nothing when it fails.
inline std::optional<double> TimeProcess(const Contender& c, const QProcessEnvironment& env) {
    QProcess p;
    QProcessEnvironment own = env;
    for (const auto& [key, value] : c.env)
        own.insert(key, value);
    p.setProcessEnvironment(own);
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    p.start(c.program, c.args);
    p.write(c.input);
    p.closeWriteChannel();
    const bool ended = p.waitForFinished(-1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", c.label.c_str(),
                     p.readAllStandardError().constData());
        return std::nullopt;
    }
    return seconds;
}

// Every contender once per round, `rounds` times; their spreads in order, or nothing on failure.
inline std::optional<std::vector<Spread>> Race(const std::vector<Contender>& contenders, int rounds,
                                               const QProcessEnvironment& env) {
    std::vector<std::vector<double>> times(contenders.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            const auto t = TimeProcess(contenders[i], env);
            if (!t)
                return std::nullopt;
            times[i].push_back(*t);
        }
    std::vector<Spread> spreads;
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        spreads.push_back({t.front(), t[t.size() / 2], t.back()});
    }
    return spreads;
}

// The processes' environment: no ticket (every contender logs on with the authentication file),
// a settings folder of their own.
inline QProcessEnvironment RaceEnvironment(const QTemporaryDir& config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KRB5CCNAME");
    env.insert("XDG_CONFIG_HOME", config.path());
    return env;
}

// What the contenders ask about: a group's members with their relative ids, its DN and its own
// relative id, and the domain's SID, read once (untimed) with ldbsearch.
struct GroupFacts {
    std::string dn, domainSid;
    std::uint32_t rid = 0;
    std::vector<std::pair<std::string, std::uint32_t>> members; // without "$" accounts
};

inline std::string ToolOutput(const QString& program, const QStringList& args,
                              const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(-1);
    return p.readAllStandardOutput().toStdString();
}

// The attributes the LDAP reader asks for each member.
inline QStringList RecordAttributes() {
    QStringList names;
    for (const char* const* a = ksmb_ldap_user_attributes(); *a != nullptr; ++a)
        names << QString::fromUtf8(*a);
    return names;
}

inline QStringList Ldbsearch(const std::string& host, const std::string& auth,
                             const std::string& base) {
    return {"-H", QString::fromStdString("ldap://" + host),
            "-A", QString::fromStdString(auth),
            "-b", QString::fromStdString(base)};
}

inline std::optional<GroupFacts> ReadGroupFacts(const std::string& host, const std::string& auth,
                                                const std::string& base, const std::string& group,
                                                const QProcessEnvironment& env) {
    GroupFacts f;
    const auto value = [](const std::string& out, const std::string& label) {
        const auto at = out.find("\n" + label + ": ");
        return at == std::string::npos ? std::string()
                                       : out.substr(at + label.size() + 3,
                                                    out.find('\n', at + 1) - at - label.size() - 3);
    };
    const std::string g =
        ToolOutput("ldbsearch",
                   Ldbsearch(host, auth, base) +
                       QStringList{QString::fromStdString(
                                       "(&(objectClass=group)(sAMAccountName=" + group + "))"),
                                   "objectSid"},
                   env);
    f.dn = value(g, "dn");
    const std::string sid = value(g, "objectSid");
    if (f.dn.empty() || sid.empty())
        return std::nullopt;
    f.domainSid = sid.substr(0, sid.rfind('-'));
    f.rid = static_cast<std::uint32_t>(std::stoul(sid.substr(sid.rfind('-') + 1)));
    std::istringstream in(ToolOutput(
        "ldbsearch",
        Ldbsearch(host, auth, base) +
            QStringList{QString::fromStdString("(|(memberOf=" + f.dn +
                                               ")(primaryGroupID=" + std::to_string(f.rid) + "))"),
                        "sAMAccountName", "objectSid"},
        env));
    std::string name;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("sAMAccountName: ", 0) == 0)
            name = line.substr(16);
        else if (line.rfind("objectSid: ", 0) == 0 && !name.empty() &&
                 name.find('$') == std::string::npos)
            f.members.emplace_back(
                name, static_cast<std::uint32_t>(std::stoul(line.substr(line.rfind('-') + 1))));
    }
    return f.members.empty() ? std::nullopt : std::optional<GroupFacts>(f);
}

// The "key = value" lines of an authentication file of Samba's -A format.
inline std::map<std::string, std::string> AuthFile(const std::string& path) {
    std::map<std::string, std::string> f;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find(" = "); eq != std::string::npos)
            f[line.substr(0, eq)] = line.substr(eq + 3);
    return f;
}

// The contenders for a report of `group` with both group columns on the controller `host`.
inline std::vector<Contender> ReportContenders(const std::string& kolmaro,
                                               const std::string& domain, const std::string& host,
                                               const std::string& auth, const std::string& base,
                                               const std::string& group, const GroupFacts& f) {
    const QStringList report = {"report",
                                "--domain",
                                QString::fromStdString(domain),
                                "--controller",
                                QString::fromStdString(host),
                                "--group",
                                QString::fromStdString(group),
                                "--global-groups",
                                "--local-groups",
                                "--format",
                                "tsv",
                                "--authentication-file",
                                QString::fromStdString(auth),
                                "--protocol"};
    std::string commands;
    for (const auto& [name, rid] : f.members) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", rid);
        const std::string sid = f.domainSid + "-" + std::to_string(rid);
        commands += "queryuser " + name + "\nqueryusergroups " + hex +
                    "\nqueryuseraliases domain " + sid + "\nqueryuseraliases builtin " + sid + "\n";
    }
    const QString exe = QString::fromStdString(kolmaro);
    auto logon = AuthFile(auth);
    return {
        {"kolmaro report --protocol samr", exe, report + QStringList{"samr"}, {}, {}},
        {"kolmaro report --protocol ldap", exe, report + QStringList{"ldap"}, {}, {}},
        {"rpcclient (4 queries a member)",
         "rpcclient",
         {"-A", QString::fromStdString(auth), QString::fromStdString(host)},
         QByteArray::fromStdString(commands),
         {}},
        {"ldbsearch, the same attributes",
         "ldbsearch",
         Ldbsearch(host, auth, base) +
             QStringList{QString::fromStdString(
                 "(|(memberOf=" + f.dn + ")(primaryGroupID=" + std::to_string(f.rid) + "))")} +
             RecordAttributes(),
         {},
         {}},
        // samba-tool takes no authentication file; Samba's PASSWD variable carries the password,
        // off its command line.
        {"samba-tool group listmembers",
         "samba-tool",
         {"group", "listmembers", QString::fromStdString(group), "-H",
          QString::fromStdString("ldap://" + host), "-U",
          QString::fromStdString(logon["domain"] + "\\" + logon["username"])},
         {},
         {{"PASSWD", QString::fromStdString(logon["password"])}}},
    };
}

inline void PrintSpreads(const std::vector<Contender>& contenders,
                         const std::vector<Spread>& spreads, int rounds) {
    std::printf("%-34s %9s %9s %9s   (seconds, %d runs each, in turn)\n", "", "min", "median",
                "max", rounds);
    for (std::size_t i = 0; i < contenders.size(); ++i)
        std::printf("%-34s %9.3f %9.3f %9.3f\n", contenders[i].label.c_str(), spreads[i].min,
                    spreads[i].median, spreads[i].max);
}

// Prints one goal's outcome; false when it is missed.
inline bool Goal(const char* what, double measured, double limit) {
    const bool met = measured <= limit;
    std::printf("%-52s %7.3f (goal <= %.2f: %s)\n", what, measured, limit, met ? "met" : "MISSED");
    return met;
}

} // namespace kolmaro::bench
