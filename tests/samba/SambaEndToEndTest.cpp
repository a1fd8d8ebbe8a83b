// End to end through the Samba backend, against the real domain controller and standalone server
// that scripts/samba-test-servers.sh runs; what the report shows is checked against what Samba's
// own tools say about the same accounts. Skips when the servers are not running.
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include "base/MessageText.h"
#include "directory/DirectoryAccess.h"
#include "directory/ENTException.h"
#include "directory/PagedRecords.h"
#include "directory/UserReport.h"
#include "netapi/NetErrorText.h"
#include "samba/SambaDirectory.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

using Fields = std::map<std::string, std::string>;

const Fields& TestEnv() {
    return test::SambaTestEnv();
}

std::string Env(const std::string& key) {
    const auto it = TestEnv().find(key);
    return it == TestEnv().end() ? std::string() : it->second;
}

// Runs a tool (no shell) and returns what it printed.
std::string Tool(const QStringList& command, const QByteArray& input = {}) {
    QProcess p;
    // Samba's tools print times in the local zone; the expectations read them as UTC.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC");
    p.setProcessEnvironment(env);
    p.start(command.first(), command.mid(1));
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return p.readAllStandardOutput().toStdString();
}

std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// "Label : value" lines, as rpcclient, pdbedit and samba-tool print them.
Fields LabelledLines(const std::string& text) {
    Fields f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (const auto colon = line.find(':'); colon != std::string::npos)
            f.emplace(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return f;
}

std::string Get(const Fields& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

// Seconds since 1970 of Samba's "Thu, 24 Dec 2026 01:53:49 UTC"; 0 for the epoch itself.
std::int64_t ToolTime(const std::string& text) {
    std::tm tm{};
    if (strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &tm) == nullptr)
        return -1;
    return static_cast<std::int64_t>(timegm(&tm));
}

std::int64_t NtToUnix(std::uint64_t nt) {
    return static_cast<std::int64_t>(nt / 10000000) - 11644473600LL;
}

std::string Rpc(const std::string& host, const std::string& auth, const std::string& commands) {
    return Tool({"rpcclient", "-A", QString::fromStdString(auth), QString::fromStdString(host),
                 "-c", QString::fromStdString(commands)});
}

// The names of the relative ids that rpcclient lists as "group rid:[0x…]", looked up in `domain`.
std::vector<std::string> RidNames(const std::string& listing, const std::string& domain) {
    std::vector<std::string> rids;
    for (std::size_t at = listing.find("rid:[0x"); at != std::string::npos;
         at = listing.find("rid:[0x", at + 1))
        rids.push_back(listing.substr(at + 5, listing.find(']', at) - at - 5));
    std::vector<std::string> names;
    if (rids.empty())
        return names;
    std::string cmd = "samlookuprids " + domain;
    for (const auto& r : rids)
        cmd += " " + r;
    std::istringstream in(Rpc(Env("DC_HOST"), Env("DC_AUTH"), cmd));
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(": "), paren = line.rfind(" (");
        if (line.rfind("rid ", 0) == 0 && colon != std::string::npos && paren != std::string::npos)
            names.push_back(line.substr(colon + 2, paren - colon - 2));
    }
    return names;
}

std::string Days(std::int64_t since) {
    return std::to_string((std::time(nullptr) - since) / 86400);
}

// What the 18 columns must read for a domain account, from rpcclient and samba-tool.
std::vector<std::string> ExpectedDomainRow(const std::string& user, bool groupColumns) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const Fields q = LabelledLines(Rpc(Env("DC_HOST"), Env("DC_AUTH"), "queryuser " + user));
    const Fields a = LabelledLines(Tool({"samba-tool", "user", "show", QString::fromStdString(user),
                                         "-H", QString::fromStdString(Env("DC_SAMDB"))}));
    const auto number = [&](const std::string& key) {
        return std::strtoull(Get(a, key).c_str(), nullptr, 10);
    };
    const std::uint32_t rid =
        static_cast<std::uint32_t>(std::stoul(Get(q, "user_rid"), nullptr, 16));
    // The platform's privilege level: member of Administrators, else Users, else Guests, directly
    // or through one of the user's global groups.
    std::istringstream lookup(Rpc(Env("DC_HOST"), Env("DC_AUTH"), "lookupnames " + user));
    std::string name, userSid; // "alice S-1-5-21-…-1103 (User: 1)"
    lookup >> name >> userSid;
    char ridHex[16];
    std::snprintf(ridHex, sizeof ridHex, "0x%x", rid);
    const std::string groupListing =
        Rpc(Env("DC_HOST"), Env("DC_AUTH"), std::string("queryusergroups ") + ridHex);
    std::string sids = userSid;
    for (std::size_t at = groupListing.find("rid:[0x"); at != std::string::npos;
         at = groupListing.find("rid:[0x", at + 1))
        sids += " " + userSid.substr(0, userSid.rfind('-') + 1) +
                std::to_string(std::stoul(
                    groupListing.substr(at + 5, groupListing.find(']', at) - at - 5), nullptr, 16));
    const std::string builtin =
        Rpc(Env("DC_HOST"), Env("DC_AUTH"), "queryuseraliases builtin " + sids);
    const auto inAlias = [&](const char* aliasRid) {
        return builtin.find(std::string("rid:[") + aliasRid + "]") != std::string::npos;
    };
    const std::string privilege = rid == 500 || inAlias("0x220")   ? "Admin"
                                  : inAlias("0x221")               ? "User"
                                  : rid == 501 || inAlias("0x222") ? "Guest"
                                                                   : "User";
    const std::uint64_t expires = number("accountExpires");
    const std::uint64_t logon = number("lastLogon");
    EXPECT_EQ(Get(q, "Logoff Time"), "Thu, 01 Jan 1970 00:00:00 UTC") << user; // never logged off

    std::vector<std::string> row = {
        Get(q, "User Name"),
        Days(ToolTime(Get(q, "Password last set Time"))),
        privilege,
        Get(q, "Dir Drive"),
        Get(q, "Home Drive"),
        Get(q, "Description"),
        Get(q, "Logon Script"),
        Get(q, "Full Name"),
        Get(q, "Comment"),
        logon == 0 ? "Never" : DateTimeText(static_cast<std::uint32_t>(NtToUnix(logon)), us),
        "Never",
        expires == 0 || expires == 0x7FFFFFFFFFFFFFFFull
            ? "Never"
            : DateTimeText(static_cast<std::uint32_t>(NtToUnix(expires)), us),
        std::to_string(number("badPwdCount")),
        std::to_string(number("logonCount")),
        Get(q, "Profile Path"),
        number("pwdLastSet") == 0 ? "Yes" : "No",
        "",
        ""};
    EXPECT_EQ(std::stoul(Get(q, "bad_password_count"), nullptr, 16), number("badPwdCount")) << user;
    if (groupColumns) {
        row[16] = GroupListText(RidNames(groupListing, "domain"));
        std::vector<std::string> local = RidNames(
            Rpc(Env("DC_HOST"), Env("DC_AUTH"), "queryuseraliases domain " + userSid), "domain");
        for (auto& b :
             RidNames(Rpc(Env("DC_HOST"), Env("DC_AUTH"), "queryuseraliases builtin " + userSid),
                      "builtin"))
            local.push_back(b);
        row[17] = GroupListText(local);
    }
    return row;
}

// The same for an account of the standalone server, from pdbedit (and rpcclient for the one
// field pdbedit does not print).
std::vector<std::string> ExpectedServerRow(const std::string& user) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const Fields p = LabelledLines(Tool({"pdbedit", "-s", QString::fromStdString(Env("SA_SMBCONF")),
                                         "-Lv", "-u", QString::fromStdString(user)}));
    const Fields q = LabelledLines(Rpc(Env("SA_HOST"), Env("SA_AUTH"), "queryuser " + user));
    // pdbedit writes the end of time as this date; the platform's "never" is 0xFFFFFFFF.
    const std::string samba_never = "Wed, 06 Feb 2036 15:06:39 UTC";
    const auto never_or = [&](const std::string& key) {
        const std::string v = Get(p, key);
        return v == samba_never ? std::string("Never")
                                : DateTimeText(static_cast<std::uint32_t>(ToolTime(v)), us);
    };
    const std::string sid = Get(p, "User SID");
    const std::uint32_t rid =
        static_cast<std::uint32_t>(std::stoul(sid.substr(sid.rfind('-') + 1)));
    EXPECT_EQ(Get(p, "Logon time"), "0") << user;
    EXPECT_EQ(Get(p, "Logoff time"), samba_never) << user;
    return {Get(p, "Unix username"),
            Days(ToolTime(Get(p, "Password last set"))),
            rid == 500   ? "Admin"
            : rid == 501 ? "Guest"
                         : "User",
            Get(p, "HomeDir Drive"),
            Get(p, "Home Directory"),
            Get(p, "Account desc"),
            Get(p, "Logon Script"),
            Get(p, "Full Name"),
            "",
            "Never",
            "Never", // the end of time as last logoff
            never_or("Kickoff time"),
            Get(p, "Bad password count"),
            std::to_string(std::stoul(Get(q, "logon_count"), nullptr, 16)),
            Get(p, "Profile Path"),
            "No",
            "",
            ""};
}

// Ends every SMB connection the servers hold, as a server restart or a network failure would:
// the processes that serve them are killed.
void DropServerConnections() {
    Tool({"sh", "-c",
          "ss -tnpH state established '( sport = :445 )' | grep -o 'pid=[0-9]*' | cut -d= -f2 | "
          "sort -u | xargs -r kill -9"});
    usleep(200000);
}

// Where this process's writable memory holds the bytes that `masked` gives when each is XORed
// with 0x5A; so the text searched for need not be in memory itself. Returns the mappings' lines.
std::vector<std::string> MemoryHolding(const std::vector<unsigned char>& masked) {
    constexpr unsigned long kLargestScannedMapping = 1ul << 30;
    std::vector<std::string> hits;
    std::ifstream maps("/proc/self/maps");
    const int mem = open("/proc/self/mem", O_RDONLY);
    std::vector<unsigned char> buf;
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r' ||
            perms[1] != 'w')
            continue;
        // Larger mappings are reservations such as AddressSanitizer's shadow, terabytes of
        // untouched pages; the heaps and stacks a password is copied to are far smaller.
        if (to - from > kLargestScannedMapping)
            continue;
        buf.resize(to - from);
        const ssize_t n = pread(mem, buf.data(), buf.size(), static_cast<off_t>(from));
        for (ssize_t i = 0; i + static_cast<ssize_t>(masked.size()) <= n; ++i) {
            std::size_t k = 0;
            while (k < masked.size() && (buf[i + k] ^ 0x5A) == masked[k])
                ++k;
            if (k == masked.size())
                hits.push_back(line);
        }
        explicit_bzero(buf.data(), buf.size()); // no copy for a later mapping to find
    }
    close(mem);
    return hits;
}

class ReportHostLog final : public ReportHost {
public:
    void SetStatusText(const std::string& text) override { status = text; }
    void SetCaption(const std::string& text) override { caption = text; }
    void ProcessEvents() override {}
    std::string status = "Ready";
    std::string caption = kApplicationTitle;
};

// Everything written to this process's stdout and stderr while it lives.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()) {
        std::fflush(nullptr);
        saved_[0] = dup(1);
        saved_[1] = dup(2);
        dup2(fileno(file_), 1);
        dup2(fileno(file_), 2);
    }
    std::string Stop() {
        std::fflush(nullptr);
        dup2(saved_[0], 1);
        dup2(saved_[1], 2);
        close(saved_[0]);
        close(saved_[1]);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(file_);
        return text;
    }

private:
    std::FILE* file_;
    int saved_[2];
};

SambaCredentials FromFile(const std::string& key) {
    std::string error;
    auto c = SambaCredentials::FromAuthFile(Env(key), error);
    EXPECT_TRUE(c.has_value()) << error;
    return c ? std::move(*c) : SambaCredentials::Password("", "", "");
}

class SambaEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
    }

    // A directory as the main window holds it after opening the group list.
    struct Session {
        explicit Session(SambaCredentials c) : backend(std::move(c)) {}
        SambaDirectory backend;
        NoCursor cursor;
        DirectoryAccess dir{backend, cursor};
        ReportTable table;
        UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
        ReportHostLog host;
        FixedReportControls controls;

        std::vector<std::string> Row(int row) const {
            std::vector<std::string> cells;
            for (int c = 0; c < kReportColumnCount; ++c)
                cells.push_back(table.Cell(c, row));
            return cells;
        }
        std::vector<std::string> Column0() const {
            std::vector<std::string> names;
            for (int r = 1; r < table.RowCount(); ++r)
                names.push_back(table.Cell(0, r));
            return names;
        }
        void Run(const std::string& group) {
            controls.groupName = group;
            report.Run(controls, host);
        }
    };

    static std::unique_ptr<Session> Domain(const std::string& authKey = "DC_AUTH") {
        auto s = std::make_unique<Session>(FromFile(authKey));
        s->dir.QueryTarget = Env("DC_DOMAIN");
        s->dir.DCName = s->dir.GetDCName(s->dir.QueryTarget);
        s->controls.domainMode = true;
        return s;
    }
    static std::unique_ptr<Session> Server(const std::string& target) {
        auto s = std::make_unique<Session>(FromFile("SA_AUTH"));
        s->dir.QueryTarget = target;
        s->controls.domainMode = false;
        return s;
    }
};

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size(), line.find(']') - prefix.size()));
    return out;
}

TEST_F(SambaEndToEnd, ControllerIsFoundByDnsAndNetBiosNameAndGroupListsMatchSamba) {
    auto s = Domain();
    EXPECT_EQ(s->dir.DCName, "\\\\DC1");
    EXPECT_EQ(s->dir.GetDCName(Env("DC_REALM")), "\\\\DC1");
    try {
        s->dir.GetDCName("NOSUCHDOMAIN");
        ADD_FAILURE() << "an unknown domain has no controller";
    } catch (const ENTException& e) {
        EXPECT_EQ(e.ErrorCode, net_status::DCNotFound);
        EXPECT_EQ(std::string(e.what()), "Error 2453 : " + NetErrorText(2453));
    }

    // The domain's global and universal security groups, in the server's order.
    const auto groups = s->dir.EnumGlobalGroups();
    EXPECT_EQ(groups, Lines(Rpc(Env("DC_HOST"), Env("DC_AUTH"), "enumdomgroups"), "group:["));
    EXPECT_TRUE(s->dir.GroupListFilled);

    // Server mode: the standalone server's local groups.
    auto fs = Server("\\\\" + Env("SA_NAME"));
    const std::string als =
        Rpc(Env("SA_HOST"), Env("SA_AUTH"), "enumalsgroups builtin; enumalsgroups domain");
    auto local = fs->dir.EnumLocalGroups();
    EXPECT_EQ(local, Lines(als, "group:["));
    std::sort(local.begin(), local.end());
    EXPECT_EQ(local, (std::vector<std::string>{"Orphans", "Printers", "Staff"}));
}

TEST_F(SambaEndToEnd, AControllerFoundOnceIsReachedByAnyLaterLogon) {
    // A refused logon replaces the backend; the controller the group list found must still be
    // reachable by the name the lookup returned. On a desktop whose DNS has no search domain the
    // controller's short name resolves nowhere: this process's own mount namespace (given by the
    // test wrapper) gets such a host table and resolver file.
    const auto replace = [](const char* file, const char* copy, const std::string& text) {
        std::ofstream(copy) << text;
        return mount(copy, file, nullptr, MS_BIND, nullptr) == 0;
    };
    const auto restore = [] {
        umount("/etc/resolv.conf");
        umount("/etc/hosts");
        unlink("/tmp/kolmaro-test-hosts");
        unlink("/tmp/kolmaro-test-resolv.conf");
    };
    if (!replace("/etc/hosts", "/tmp/kolmaro-test-hosts",
                 "127.0.0.1 localhost\n" + Env("DC_IP") + " " + Env("DC_HOST") + "\n") ||
        !replace("/etc/resolv.conf", "/tmp/kolmaro-test-resolv.conf",
                 "nameserver " + Env("DC_IP") + "\n")) {
        restore();
        GTEST_SKIP() << "the host table cannot be replaced here";
    }
    std::string dc;
    NetStatus listing = -1;
    std::vector<std::string> groups;
    {
        SambaDirectory first(FromFile("DC_AUTH"));
        if (first.GetDCName("", Env("DC_REALM"), dc) == 0) {
            SambaDirectory second(FromFile("DC_AUTH"));
            listing = second.GroupEnum(dc, 0, groups);
        }
    }
    restore();
    ASSERT_EQ(dc, "\\\\DC1");
    EXPECT_EQ(listing, 0);
    EXPECT_FALSE(groups.empty());
}

TEST_F(SambaEndToEnd, DomainReportRowsAgreeWithSambaTools) {
    auto s = Domain();
    s->controls.getGlobalGroups = true;
    s->controls.getLocalGroups = true;
    // Between them: a Kerberos logon, home and profile paths, disabled, locked out, one bad
    // password, expired on a date, expiring, never expiring, must change, domain-local and
    // BUILTIN memberships, universal groups, a computer account (left out by the "$" rule).
    const std::map<std::string, std::vector<std::string>> groups = {
        {"Engineering", {"bob", "u02", "alice", "u03", "carol", "grace", "u01"}},
        {"Sales", {}},
        {"AllStaff", {"frank"}},
        {"Workstations", {"alice"}},
        {"UniGroup", {"alice", "u07", "u09"}}, // u09 is in Administrators
        {"Domain Admins", {"Administrator"}},
    };
    for (const auto& [group, knownMembers] : groups) {
        SCOPED_TRACE(group);
        s->Run(group);
        const std::vector<std::string> members = s->report.MemberNames();
        ASSERT_FALSE(members.empty());
        if (!knownMembers.empty()) {
            auto sorted = members, known = knownMembers;
            std::sort(sorted.begin(), sorted.end());
            std::sort(known.begin(), known.end());
            EXPECT_EQ(sorted, known);
        }
        EXPECT_EQ(s->host.status, "Displayed " + std::to_string(members.size()) + " of " +
                                      std::to_string(members.size()) + " users (from DC1, " +
                                      kReadOverLdapText + ").");
        ASSERT_EQ(s->table.RowCount(), static_cast<int>(members.size()) + 1);
        for (int r = 1; r <= static_cast<int>(members.size()); ++r) {
            SCOPED_TRACE(members[static_cast<std::size_t>(r - 1)]);
            EXPECT_EQ(s->Row(r), ExpectedDomainRow(members[static_cast<std::size_t>(r - 1)], true));
        }
    }
    // The fixture facts the comparison above relies on.
    s->Run("Engineering");
    const auto rowOf = [&](const std::string& name) {
        const auto names = s->Column0();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
    };
    EXPECT_NE(s->table.Cell(9, rowOf("alice")), "Never"); // Kerberos logons
    EXPECT_NE(s->table.Cell(13, rowOf("alice")), "0");
    EXPECT_EQ(s->table.Cell(11, rowOf("alice")), "Never");
    EXPECT_EQ(s->table.Cell(11, rowOf("u01")),
              DateTimeText(1577836800, RegionalSettings::UnitedStates()));
    EXPECT_EQ(s->table.Cell(12, rowOf("carol")), "3");
    EXPECT_EQ(s->table.Cell(17, rowOf("alice")), " \"LocalRes\" \"Remote Desktop Users\"");
    s->Run("UniGroup");
    EXPECT_EQ(s->table.Cell(2, rowOf("u09")), "Admin");
}

// A global group's members are its explicit members and the accounts whose primary group it is,
// each once, as a Windows controller lists them; Samba's own listing has only the first kind.
TEST_F(SambaEndToEnd, GlobalGroupsListTheirPrimaryGroupMembersOnce) {
    auto s = Domain();
    // What the directory holds, read from its database by Samba's own tool.
    const auto primaryOf = [](std::uint32_t rid) {
        std::vector<std::string> names;
        std::istringstream in(
            Tool({"ldbsearch", "-H", QString::fromStdString(Env("DC_SAMDB")),
                  QString::fromStdString("(primaryGroupID=" + std::to_string(rid) + ")"),
                  "sAMAccountName"}));
        for (std::string line; std::getline(in, line);) {
            // A name beyond ASCII comes in base64, after "::".
            if (line.rfind("sAMAccountName:: ", 0) == 0)
                line = "sAMAccountName: " +
                       QByteArray::fromBase64(QByteArray::fromStdString(line.substr(17)))
                           .toStdString();
            if (line.rfind("sAMAccountName: ", 0) == 0 && line.find('$') == std::string::npos)
                names.push_back(line.substr(16));
        }
        return names;
    };
    const auto explicitOf = [](const std::string& ridHex) {
        std::vector<std::string> names =
            RidNames(Rpc(Env("DC_HOST"), Env("DC_AUTH"), "querygroupmem " + ridHex), "domain");
        std::erase_if(names, [](const std::string& n) { return n.find('$') != std::string::npos; });
        return names;
    };
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto unionOf = [&](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        a = sorted(a);
        a.erase(std::unique(a.begin(), a.end()), a.end());
        return a;
    };

    // Domain Users: every user whose primary group is 513, several thousand with the bulk users.
    const std::vector<std::string> primary = primaryOf(513);
    ASSERT_GT(primary.size(), 2000u);
    const std::vector<std::string> domainUsers = s->dir.GetGlobalGroupMembers("Domain Users");
    EXPECT_EQ(sorted(domainUsers), unionOf(primary, explicitOf("0x201")));
    EXPECT_EQ(std::count(domainUsers.begin(), domainUsers.end(), "alice"), 1);
    EXPECT_EQ(std::count(domainUsers.begin(), domainUsers.end(), "pgu"), 1)
        << "an explicit member since its primary group moved";

    // A group set as pgu's primary group lists pgu exactly once, next to its explicit member.
    std::istringstream lookup(Rpc(Env("DC_HOST"), Env("DC_AUTH"), "lookupnames PrimaryGrp"));
    std::string name, sid;
    lookup >> name >> sid;
    const auto rid = static_cast<std::uint32_t>(std::stoul(sid.substr(sid.rfind('-') + 1)));
    ASSERT_EQ(primaryOf(rid), std::vector<std::string>{"pgu"});
    EXPECT_EQ(sorted(s->dir.GetGlobalGroupMembers("PrimaryGrp")),
              (std::vector<std::string>{"erin", "pgu"}));

    // The report of Domain Users shows them all.
    s->Run("Domain Users");
    const std::string n = std::to_string(domainUsers.size());
    EXPECT_EQ(s->host.status,
              "Displayed " + n + " of " + n + " users (from DC1, " + kReadOverLdapText + ").");
    EXPECT_EQ(sorted(s->Column0()), sorted(domainUsers));
    // A group that is nobody's primary group lists its explicit members only.
    EXPECT_EQ(sorted(s->dir.GetGlobalGroupMembers("Sales")),
              (std::vector<std::string>{"dave", "erin", "u04", "u05", "u06"}));
    // A server without a directory service (it refuses LDAP) lists what SAMR gives.
    auto fs = Server("\\\\" + Env("SA_NAME"));
    std::vector<std::string> global;
    EXPECT_EQ(fs->backend.GroupGetUsers("\\\\" + Env("SA_NAME"), "FsGlobal", 0, global), 0);
}

TEST_F(SambaEndToEnd, ServerReportKeepsTheServersOwnAccountsAndAgreesWithPdbedit) {
    auto s = Server("\\\\" + Env("SA_NAME"));
    s->controls.getGlobalGroups = true; // no group columns in server mode
    s->controls.getLocalGroups = true;
    s->Run("Staff");
    // Staff also holds a member from a domain the server cannot name: a row of its SID alone.
    auto members = s->report.MemberNames();
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{Env("FOREIGN_SID"), "ktalice", "ktbob"}));
    ASSERT_EQ(s->table.RowCount(), 4);
    EXPECT_EQ(s->host.status, "Displayed 3 of 3 users.");
    for (int r = 1; r <= 3; ++r) {
        const std::string user = s->Column0()[static_cast<std::size_t>(r - 1)];
        if (user == Env("FOREIGN_SID")) {
            std::vector<std::string> sidOnly(kReportColumnCount);
            sidOnly[0] = user;
            EXPECT_EQ(s->Row(r), sidOnly);
        } else {
            EXPECT_EQ(s->Row(r), ExpectedServerRow(user));
        }
    }

    // What the lookup answers for that member: 1332, as the platform's lookup does.
    std::vector<Sid> sids;
    ASSERT_EQ(s->backend.LocalGroupGetMembers("\\\\" + Env("SA_NAME"), "Staff", 0, sids), 0);
    ASSERT_EQ(sids.size(), 3u);
    AccountName foreign;
    EXPECT_EQ(s->backend.LookupAccountSid(Env("SA_NAME"), Sid{Env("FOREIGN_SID")}, foreign),
              net_status::NoneMapped);
    AccountName own;
    const Sid ownSid = sids[0].text == Env("FOREIGN_SID") ? sids[1] : sids[0];
    ASSERT_EQ(s->backend.LookupAccountSid(Env("SA_NAME"), ownSid, own), 0);
    EXPECT_EQ(own.domain, Env("SA_NAME"));
    EXPECT_EQ(own.type, SidType::User);

    // With the bare name the lookups run on this computer, which names none of them.
    auto bare = Server(Env("SA_HOST"));
    bare->Run("Staff");
    EXPECT_EQ(bare->host.status, "No users are in the Staff group.");
}

TEST_F(SambaEndToEnd, FiltersPickTheLockedDisabledAndBadPasswordAccounts) {
    auto s = Domain();
    struct Case {
        ReportFilter filter;
        int threshold;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {ReportFilter::LockedOnly, 0, {"carol"}},
        {ReportFilter::DisabledOnly, 0, {"bob"}},
        {ReportFilter::BadPasswordsOnly, 1, {"carol", "grace"}},
        {ReportFilter::BadPasswordsOnly, 3, {"carol"}},
        {ReportFilter::BadPasswordsOnly, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "filter " << static_cast<int>(c.filter) << " N=" << c.threshold);
        s->controls.filter = c.filter;
        s->controls.passwordAttempts = c.threshold;
        s->Run("Engineering");
        auto shown = s->Column0();
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(s->host.status, "Displayed " + std::to_string(c.shown.size()) +
                                      " of 7 users (from DC1, " + kReadOverLdapText + ").");
    }
}

TEST_F(SambaEndToEnd, GroupOfMoreThanAThousandMembersComesWhole) {
    auto s = Domain();
    const std::string listing = Rpc(Env("DC_HOST"), Env("DC_AUTH"), "lookupnames Grp1001");
    const std::string rid = listing.substr(
        listing.rfind('-') + 1, listing.find(' ', listing.rfind('-')) - listing.rfind('-') - 1);
    const std::string members = Rpc(Env("DC_HOST"), Env("DC_AUTH"), "querygroupmem " + rid);
    const auto expected =
        static_cast<std::size_t>(std::count(members.begin(), members.end(), '\n'));
    ASSERT_EQ(expected, 1001u);
    s->Run("Grp1001");
    EXPECT_EQ(s->report.MemberNames().size(), 1001u);
    EXPECT_EQ(s->host.status,
              "Displayed 1001 of 1001 users (from DC1, " + kReadOverLdapText + ").");
    EXPECT_EQ(s->Row(1), ExpectedDomainRow(s->table.Cell(0, 1), false));
}

TEST_F(SambaEndToEnd, FailuresCarryTheirReasonAndLeaveTheRunsState) {
    const auto expectFailure = [](Session& s, const std::string& group, NetStatus code) {
        s.host.status = "Ready";
        s.host.caption = kApplicationTitle;
        s.table.SetRowCount(5);
        s.controls.groupName = group;
        try {
            s.report.Run(s.controls, s.host);
            ADD_FAILURE() << "the run should fail with " << code;
        } catch (const ENTException& e) {
            EXPECT_EQ(e.ErrorCode, code);
            EXPECT_EQ(std::string(e.what()),
                      "Error " + std::to_string(code) + " : " + NetErrorText(code));
            EXPECT_FALSE(NetErrorText(code).empty());
        }
        // Failing at the member listing: headers written, rows kept, the failure in the status
        // line, caption as it was.
        EXPECT_EQ(s.host.status, "Report failed: " + ErrorBoxText("Error " + std::to_string(code) +
                                                                  " : " + NetErrorText(code)));
        EXPECT_EQ(s.host.caption, kApplicationTitle);
        EXPECT_EQ(s.table.RowCount(), 5);
        EXPECT_EQ(s.table.Cell(0, 0), "UserID");
    };

    CapturedOutput out;
    {
        auto wrong = Domain("DC_WRONG_AUTH"); // discovery needs no logon
        EXPECT_EQ(wrong->dir.DCName, "\\\\DC1");
        expectFailure(*wrong, "Engineering", net_status::LogonFailure);
    }
    // The real reason of a refused logon, where the platform's library says only "failed to
    // connect".
    const struct {
        const char* user;
        NetStatus code;
    } logons[] = {
        {"carol", 1909 /* locked out */}, {"bob", 1331 /* disabled */}, {"nosuchuser", 1326}};
    for (const auto& l : logons) {
        SambaDirectory d(SambaCredentials::Password(Env("DC_DOMAIN"), l.user, Env("DC_USERPASS")));
        std::vector<std::string> g;
        EXPECT_EQ(d.GroupEnum(Env("DC_HOST"), 0, g), l.code) << l.user;
    }
    {
        auto s = Domain();
        EXPECT_THROW(s->dir.GetDCName("NOSUCHDOMAIN"), ENTException);
        expectFailure(*s, "NoSuchGroup", net_status::GroupNotFound);
        expectFailure(*s, "LocalRes",
                      net_status::GroupNotFound); // a domain-local group is no global one
        s->dir.DCName = "\\\\" + Env("UNREACHABLE_HOST");
        expectFailure(*s, "Engineering", net_status::BadNetPath);
        // A server name cannot smuggle transport options into the connection.
        s->dir.DCName = "\\\\" + Env("DC_HOST") + "[krb5,seal]";
        expectFailure(*s, "Engineering", net_status::InvalidComputer);
        auto fs = Server("\\\\" + Env("SA_NAME"));
        expectFailure(*fs, "NoSuchGroup", net_status::NoSuchAlias);
    }
    EXPECT_EQ(out.Stop(), "") << "the libraries printed on the terminal";
}

TEST_F(SambaEndToEnd, KerberosTicketCacheLogsOn) {
    if (access("/usr/bin/kinit", X_OK) != 0)
        GTEST_SKIP() << "kinit is not installed";
    char cache[] = "/tmp/kolmaro-krb5cc-XXXXXX";
    const int fd = mkstemp(cache);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("KRB5_CONFIG", Env("KRB5_CONFIG").c_str(), 1);
    const std::string ccache = std::string("FILE:") + cache;
    const auto kinitAs = [&](const std::string& user, const QStringList& options) {
        std::string error;
        const bool ok =
            test::Kinit(user + "@" + Env("DC_REALM"), Env("DC_USERPASS"), ccache, options, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    };
    ASSERT_TRUE(kinitAs("u05", {}));

    {
        Session s(SambaCredentials::TicketCache(ccache));
        EXPECT_EQ(s.backend.LogonProblem(), "");
        s.dir.QueryTarget = Env("DC_DOMAIN");
        s.dir.DCName = s.dir.GetDCName(s.dir.QueryTarget);
        s.Run("Sales");
        EXPECT_EQ(s.host.status, "Displayed 5 of 5 users (from DC1, " + kReadOverLdapText + ").");
    }
    {
        Session s(SambaCredentials::TicketCache("FILE:/nonexistent/ccache"));
        std::vector<std::string> g;
        EXPECT_EQ(s.backend.GroupEnum("\\\\" + Env("DC_HOST"), 0, g), 1312);
        EXPECT_NE(s.backend.LogonProblem(), "");
    }
    // A ticket that has expired (Samba counts one with less than five minutes left as expired),
    // at the logon and during a session, is no logon: the user is asked for one.
    {
        SambaDirectory d(SambaCredentials::TicketCache(ccache));
        ASSERT_EQ(d.LogonProblem(), "");
        ASSERT_TRUE(kinitAs("u05", {"-l", "60s"}));
        SambaDirectory expired(SambaCredentials::TicketCache(ccache));
        EXPECT_NE(expired.LogonProblem().find("expired"), std::string::npos)
            << expired.LogonProblem();
        std::vector<std::string> g;
        EXPECT_EQ(expired.GroupEnum(Env("DC_HOST"), 0, g), 1312);
        EXPECT_EQ(d.GroupEnum(Env("DC_HOST"), 0, g), 1312); // its first connection comes now
    }
    unlink(cache);
}

TEST_F(SambaEndToEnd, ACallMadeAfterTheServerDroppedTheConnectionConnectsAgain) {
    SambaDirectory dc(FromFile("DC_AUTH"));
    SambaDirectory fs(FromFile("SA_AUTH"));
    const std::string dcHost = Env("DC_HOST"), fsName = "\\\\" + Env("SA_NAME");
    std::vector<Sid> staff;
    ASSERT_EQ(fs.LocalGroupGetMembers(fsName, "Staff", 0, staff), 0);
    // One of the server's own members: the foreign one has no name to look up.
    std::erase_if(staff, [](const Sid& sid) { return sid.text == Env("FOREIGN_SID"); });
    ASSERT_FALSE(staff.empty());
    // Each call as a report makes it, giving a text that says what came back.
    const std::vector<std::pair<std::string, std::function<std::string()>>> calls = {
        {"groups",
         [&] {
             std::vector<std::string> g;
             const NetStatus st = dc.GroupEnum(dcHost, 0, g);
             return std::to_string(st) + " " + std::to_string(g.size());
         }},
        {"members",
         [&] {
             std::vector<std::string> u;
             const NetStatus st = dc.GroupGetUsers(dcHost, "Engineering", 0, u);
             return std::to_string(st) + " " + std::to_string(u.size());
         }},
        {"record",
         [&] {
             UserInfo3 i;
             const NetStatus st = dc.UserGetInfo(dcHost, "u09", 3, i);
             return std::to_string(st) + " " + i.name + " " + std::to_string(i.priv);
         }},
        {"local groups",
         [&] {
             std::vector<std::string> g;
             const NetStatus st = dc.UserGetLocalGroups(dcHost, "alice", 0, 0, g);
             return std::to_string(st) + " " + GroupListText(g);
         }},
        {"server members",
         [&] {
             std::vector<Sid> m;
             const NetStatus st = fs.LocalGroupGetMembers(fsName, "Staff", 0, m);
             return std::to_string(st) + " " + std::to_string(m.size());
         }},
        {"lookup",
         [&] {
             AccountName n;
             const NetStatus st = fs.LookupAccountSid(fsName, staff[0], n);
             return std::to_string(st) + " " + n.domain + "\\" + n.account;
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const std::string before = call();
        ASSERT_EQ(before.rfind("0 ", 0), 0u) << before;
        DropServerConnections();
        EXPECT_EQ(call(), before);
    }
}

TEST_F(SambaEndToEnd, ThePasswordLeavesNoCopyInMemoryOnceTheBackendIsGone) {
    // A password that no other part of this process knows, held only masked until it is handed
    // over; the account gets it first, so that the logon succeeds.
    std::vector<unsigned char> masked;
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()));
    for (char c : {'K', 'w', '7', '#'})
        masked.push_back(static_cast<unsigned char>(c) ^ 0x5A);
    for (int i = 0; i < 28; ++i)
        masked.push_back(static_cast<unsigned char>('a' + std::rand() % 26) ^ 0x5A);
    QByteArray quoted; // the account's new password in the directory's form: "…" in UTF-16LE
    quoted.append("\"\0", 2);
    for (unsigned char m : masked)
        quoted.append(static_cast<char>(m ^ 0x5A)).append('\0');
    quoted.append("\"\0", 2);
    const QByteArray encoded = quoted.toBase64();
    explicit_bzero(quoted.data(), static_cast<std::size_t>(quoted.size()));
    const QByteArray change = "dn: CN=bulk1999,CN=Users,DC=samdom,DC=test\nchangetype: modify\n"
                              "replace: unicodePwd\nunicodePwd:: " +
                              encoded + "\n";
    QProcess ldbmodify;
    ldbmodify.start("ldbmodify", {"-H", QString::fromStdString(Env("DC_SAMDB"))});
    ldbmodify.write(change);
    ldbmodify.closeWriteChannel();
    ASSERT_TRUE(ldbmodify.waitForFinished(60000));
    ASSERT_EQ(ldbmodify.exitCode(), 0) << ldbmodify.readAllStandardError().toStdString();

    // Its last 16 characters (the first bytes of freed memory are reused by the allocator), as
    // UTF-8 and as UTF-16.
    const std::vector<unsigned char> utf8(masked.end() - 16, masked.end());
    std::vector<unsigned char> utf16;
    for (unsigned char m : utf8)
        utf16.insert(utf16.end(), {m, 0x5A});
    {
        std::string password;
        password.reserve(64);
        for (unsigned char m : masked)
            password.push_back(static_cast<char>(m ^ 0x5A));
        SambaDirectory d(
            SambaCredentials::Password(Env("DC_DOMAIN"), "bulk1999", std::move(password)));
        std::vector<std::string> groups;
        ASSERT_EQ(d.GroupEnum(Env("DC_HOST"), 0, groups), 0);
        std::vector<Sid> members;
        ASSERT_EQ(d.LocalGroupGetMembers(Env("DC_HOST"), "Administrators", 0, members), 0);
        DropServerConnections();
        ASSERT_EQ(d.GroupEnum(Env("DC_HOST"), 0, groups), 0); // a second logon
        ASSERT_FALSE(MemoryHolding(utf8).empty()) << "the search finds a live password";
    }
    EXPECT_EQ(MemoryHolding(utf8), std::vector<std::string>{});
    EXPECT_EQ(MemoryHolding(utf16), std::vector<std::string>{});
}

TEST_F(SambaEndToEnd, AMissingSambaSettingsFileIsNamed) {
    // The test wrapper gives this process a mount namespace of its own: an empty tmpfs hides
    // /etc/samba from it alone.
    if (mount("none", "/etc/samba", "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "/etc/samba cannot be hidden here";
    const std::string problem = SambaDirectory::SetupProblem();
    NetStatus discovery = -1, listing = -1;
    {
        SambaDirectory d(FromFile("DC_AUTH"));
        std::string dc;
        discovery = d.GetDCName("", Env("DC_DOMAIN"), dc);
        std::vector<std::string> groups;
        listing = d.GroupEnum(Env("DC_HOST"), 0, groups); // the RPC calls need no settings file
    }
    umount("/etc/samba");
    EXPECT_NE(problem.find(kSambaConfigFile), std::string::npos) << problem;
    EXPECT_EQ(discovery, net_status::FileNotFound);
    EXPECT_EQ(listing, 0);
    EXPECT_EQ(SambaDirectory::SetupProblem(), "");
}

} // namespace
} // namespace kolmaro
