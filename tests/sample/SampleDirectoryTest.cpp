#include "sample/SampleDirectory.h"
#include "base/LocalTime.h"

#include "sample/LoadSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace kolmaro;
using kolmaro::test::LoadError;
using kolmaro::test::TzScope;
using Names = std::vector<std::string>;

namespace {

// A domain with a trusted neighbour, a member server and the local workstation.
const char* const Fixture = R"json({
  "local_computer": {"machine": "WS9"},
  "domains": [
    {"name": "CORP", "controller": "\\\\DC1", "sid": "S-1-5-21-1-2-3",
     "users": [
       {"name": "alice", "full_name": "Alice Ärger", "user_id": 1100, "priv": 2,
        "home_dir": "\\\\FS1\\home\\alice", "last_logon": 1700000000, "num_logons": 7},
       {"name": "bob", "disabled": true, "locked_out": true, "bad_pw_count": 3,
        "password_age": {"days": 30, "hours": 23}, "acct_expires": 0, "password_expired": 1},
       {"name": "WS9$"},
       {"name": "carol", "flags": 513}
     ],
     "groups": [
       {"name": "Staff", "members": ["bob", "alice", "WS9$"]},
       {"name": "Empty"},
       {"name": "Admins", "rid": 512, "members": ["alice"]}
     ],
     "local_groups": [
       {"name": "Readers", "members": ["carol", "Staff"]},
       {"name": "Printers", "members": ["alice"]},
       {"name": "Writers", "members": ["Admins", "alice"]}
     ]},
    {"name": "OTHER", "controller": "DC9", "users": [{"name": "olga"}]}
  ],
  "servers": [
    {"name": "FS1", "sid": "S-1-5-21-7-8-9", "trusts": ["CORP"],
     "users": [{"name": "svc"}, {"name": "backup"}],
     "local_groups": [
       {"name": "Mixed", "members": ["svc", "CORP\\alice", "Everyone",
                                     "NT AUTHORITY\\Authenticated Users", "OTHER\\olga", "backup"]},
       {"name": "Broken", "members": ["svc", "S-1-5-21-7-8-9-4242"]},
       {"name": "Nobody"}
     ]},
    {"name": "WS9", "trusts": ["CORP"], "groups": [{"name": "None"}]}
  ]
})json";

SampleDirectory Load() {
    return SampleDirectory::FromJson(Fixture, "fixture.json");
}

} // namespace

// ---- Loading -------------------------------------------------------------------------------

TEST(SampleDirectoryLoad, BadInputNamesTheFilePlaceAndField) {
    struct Case {
        std::string json;
        std::vector<std::string> mustContain;
    };
    const Case cases[] = {
        // JSON errors point at the character where the reading stopped: line and column, the
        // column in characters.
        {R"({"domains": [}")", {"broken.json", "JSON error at line 1, column 14:"}},
        {"{\n  \"domains\": [\n    {\"name\": \"D\"\n     \"controller\": \"DC\"}]}",
         {"JSON error at line 4, column 6:"}},
        {"{\"servers\": [{\"name\": \"Jürgen\" \"users\": []}]}",
         {"JSON error at line 1, column 32:"}},
        {"{\"servers\": []\r\n,,}", {"JSON error at line 2, column 2:"}},
        {R"([1, 2])", {"broken.json", "top level"}},
        {R"({"domains": [{"controller": "DC1"}]})", {"domains[0]", "\"name\" is missing"}},
        {R"({"domains": [{"name": "D"}]})", {"domains[0] (D)", "\"controller\" is missing"}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u", "bad_pw_count": -1}]}]})",
         {"servers[0] (S), users[0] (u)", "\"bad_pw_count\"", "whole number"}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u", "bad_pwd_count": 1}]}]})",
         {"users[0] (u)", "unknown field \"bad_pwd_count\""}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u", "last_logon": "yesterday"}]}]})",
         {"users[0] (u)", "\"last_logon\"", "\"yesterday\""}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u", "last_logon": "2024-02-30"}]}]})",
         {"\"last_logon\"", "no such date"}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u",
            "acct_expires": "2106-02-07T06:28:16Z"}]}]})",
         {"\"acct_expires\"", "1970 to 2106"}},
        {R"({"servers": [{"name": "S", "groups": [{"name": "G", "members": ["ghost"]}]}]})",
         {"groups[0] (G)", "\"ghost\""}},
        {R"({"servers": [{"name": "S", "local_groups": [{"name": "L", "members": ["X\\y"]}]}]})",
         {"local_groups[0] (L)", "X\\y"}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u"}, {"name": "U"}]}]})",
         {"users[1]", "used twice"}},
        {R"({"servers": [{"name": "S"}, {"name": "s"}]})", {"servers[1]", "used twice"}},
        {R"({"servers": [{"name": "S", "trusts": ["NOWHERE"]}]})", {"trusts", "NOWHERE"}},
        {R"({"local_computer": {"machine": "GHOST"}})", {"local_computer", "GHOST"}},
        // A key given twice, which the JSON reader would take as its last value alone: the
        // object's place and the second key's line and column.
        {"{\"servers\": [{\"name\": \"S\", \"users\": [{\"name\": \"u\", \"comment\": \"a\",\n"
         "  \"comment\": \"b\"}]}]}",
         {"broken.json: servers[0] (S), users[0] (u): the field \"comment\" is given twice, "
          "again at line 2, column 3"}},
        {R"({"servers": [], "domains": [], "servers": []})",
         {"broken.json: the file: the field \"servers\" is given twice, again at line 1, "
          "column 32"}},
        {R"({"local_computer": {"machine": "A", "mach\u0069ne": "B"}})",
         {"local_computer: the field \"machine\" is given twice"}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u", "name": "v"}]}]})",
         {"servers[0] (S), users[0]: the field \"name\" is given twice"}},
        {R"({"servers": [{"name": "S", "users": [{"name": "u",
            "password_age": {"days": 1, "days": 2}}]}]})",
         {"users[0] (u), field \"password_age\": the field \"days\" is given twice"}},
        // Keys alike in other objects, and key-like text inside strings, are no repeats.
        {R"({"servers": [{"name": "S", "users": [{"name": "a", "comment": "\"name\": \"x\", \\"},
                         {"name": "b", "comment": "{\"comment\": 1}"}]}]})",
         {"(loaded)"}},
    };
    for (const Case& c : cases) {
        const std::string message = LoadError(c.json);
        for (const std::string& part : c.mustContain)
            EXPECT_NE(message.find(part), std::string::npos)
                << "input: " << c.json << "\nmessage: " << message << "\nlacks: " << part;
    }
}

TEST(SampleDirectoryLoad, MissingFileNamesThePath) {
    QTemporaryDir dir;
    const QString path = dir.filePath("absent.json");
    try {
        SampleDirectory::FromFile(path);
        FAIL() << "loaded a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
}

// What cannot be a directory file is refused by its kind or size before it is read: a FIFO would
// wait for a writer, a device such as /dev/zero never ends.
TEST(SampleDirectoryLoad, OnlyRegularFilesUpTo2GbAreRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.json");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString zeroLink = dir.filePath("zero.json");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    const QString huge = dir.filePath("huge.json"); // sparse: it takes no room on the disk
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize((qint64(2) << 30) + 1));
    }
    const struct {
        QString path;
        std::string after; // the message after the path
    } cases[] = {
        {QStringLiteral("/dev/zero"), ": not a regular file"},
        {zeroLink, ": not a regular file"},
        {fifo, ": not a regular file"},
        {dir.path(), ": not a regular file"},
        {huge, ": larger than 2 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            SampleDirectory::FromFile(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.path.toStdString() + c.after);
        }
    }
}

// ---- Server arguments ----------------------------------------------------------------------

TEST(SampleDirectoryServers, ServerArgumentFormsAddressTheSameMachine) {
    SampleDirectory dir = Load();
    struct Case {
        std::string server;
        NetStatus status;
        Names groups;
    };
    const Names fs1 = {"Mixed", "Broken", "Nobody"};
    const Names corp = {"Readers", "Printers", "Writers"};
    const Case cases[] = {
        {"FS1", 0, fs1},         {"\\\\FS1", 0, fs1}, {"fs1", 0, fs1},   {"\\\\fS1", 0, fs1},
        {"\\\\DC1", 0, corp},    {"dc1", 0, corp},    {"CORP", 0, corp}, {"", 0, {}},
        {"\\\\WS9", 0, {}},      {"NOPE", 53, {}},    {"\\FS1", 53, {}}, {"\\\\", 53, {}},
        {"\\\\\\\\FS1", 53, {}},
    };
    for (const Case& c : cases) {
        Names groups = {"stale"};
        EXPECT_EQ(dir.LocalGroupEnum(c.server, 0, groups), c.status) << c.server;
        EXPECT_EQ(groups, c.groups) << c.server;
    }
    Names global;
    ASSERT_EQ(dir.GroupEnum("", 0, global), 0);
    EXPECT_EQ(global, Names{"None"}); // the local workstation, not the domain
}

TEST(SampleDirectoryServers, WithoutLocalMachineTheEmptyServerHoldsNoAccounts) {
    SampleDirectory dir = SampleDirectory::FromJson(
        R"({"local_computer": {"domains": ["D"]},
            "domains": [{"name": "D", "controller": "DC", "users": [{"name": "u"}]}]})");
    Names groups;
    UserInfo3 info;
    EXPECT_EQ(dir.GroupEnum("", 0, groups), net_status::BadNetPath);
    EXPECT_EQ(dir.UserGetInfo("", "u", 3, info), net_status::BadNetPath);
    std::string dc;
    EXPECT_EQ(dir.GetDCName("", "D", dc), 0);
    EXPECT_EQ(dc, "\\\\DC");
    AccountName name;
    EXPECT_EQ(dir.LookupAccountSid("", dir.SidOf("D", "u"), name), 0);
    EXPECT_EQ(name.domain, "D");
}

// A file that names no computer to try it on still finds its domains: this computer then knows
// each of them, and holds no accounts itself. An explicit list stays as written.
TEST(SampleDirectoryServers, WithoutALocalComputerEveryDomainOfTheFileIsKnown) {
    const std::string machines =
        R"("domains": [{"name": "D", "controller": "DC", "users": [{"name": "u"}]},
                       {"name": "E", "controller": "\\\\EC", "users": [{"name": "v"}]}],
           "servers": [{"name": "S"}])";
    const struct {
        const char* local; // the "local_computer" entry, with its comma
        bool known;
    } cases[] = {{"", true},
                 {R"("local_computer": {},)", true},
                 {R"("local_computer": {"machine": null},)", true},
                 {R"("local_computer": {"domains": []},)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        SampleDirectory dir = SampleDirectory::FromJson(
            QByteArray::fromStdString("{" + std::string(c.local) + machines + "}"));
        for (const auto& [domain, controller, user] :
             {std::tuple{"D", "\\\\DC", "u"}, std::tuple{"e", "\\\\EC", "v"}}) {
            std::string dc;
            EXPECT_EQ(dir.GetDCName("", domain, dc), c.known ? 0 : net_status::DCNotFound);
            EXPECT_EQ(dc, c.known ? controller : "");
            AccountName name;
            EXPECT_EQ(dir.LookupAccountSid("", dir.SidOf(domain, user), name),
                      c.known ? 0 : net_status::NoneMapped);
        }
        Names groups;
        EXPECT_EQ(dir.GroupEnum("", 0, groups), net_status::BadNetPath);
        std::string dc;
        EXPECT_EQ(dir.GetDCName("", "S", dc), net_status::DCNotFound) << "a server has none";
    }
}

// ---- The calls -----------------------------------------------------------------------------

// As on a Windows controller, a global group's members are its explicit members and then the
// accounts whose primary group it is, each once; a user's groups include the primary group.
TEST(SampleDirectoryCalls, PrimaryGroupMembersBelongToTheirGroup) {
    SampleDirectory dir = SampleDirectory::FromJson(R"({"domains": [{
        "name": "D", "controller": "DC",
        "users": [{"name": "ann"}, {"name": "bob", "primary_group_id": 1200},
                  {"name": "cat", "primary_group_id": 1200}, {"name": "dan$", "primary_group_id": 1200},
                  {"name": "eve", "primary_group_id": 0}],
        "groups": [{"name": "Domain Users", "rid": 513},
                   {"name": "Team", "rid": 1200, "members": ["cat", "ann"]},
                   {"name": "Other", "members": ["eve"]}]}]})");
    const struct {
        const char* group;
        Names members;
    } groups[] = {
        {"Domain Users", {"ann"}}, {"Team", {"cat", "ann", "bob", "dan$"}}, {"Other", {"eve"}}};
    for (const auto& g : groups) {
        Names members = {"stale"};
        EXPECT_EQ(dir.GroupGetUsers("DC", g.group, 0, members), 0);
        EXPECT_EQ(members, g.members) << g.group;
    }
    const struct {
        const char* user;
        Names groups;
    } users[] = {{"ann", {"Domain Users", "Team"}},
                 {"bob", {"Team"}},
                 {"cat", {"Team"}},
                 {"eve", {"Other"}}};
    for (const auto& u : users) {
        Names of;
        EXPECT_EQ(dir.UserGetGroups("DC", u.user, 0, of), 0);
        EXPECT_EQ(of, u.groups) << u.user;
    }
}

TEST(SampleDirectoryCalls, ListsComeInFileOrderAndUnknownNamesGiveThePlatformStatus) {
    SampleDirectory dir = Load();
    Names list;
    EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, list), 0);
    EXPECT_EQ(list, (Names{"Staff", "Empty", "Admins"}));
    EXPECT_EQ(dir.GroupGetUsers("\\\\DC1", "Staff", 0, list), 0);
    EXPECT_EQ(list, (Names{"bob", "alice", "WS9$"}));
    EXPECT_EQ(dir.GroupGetUsers("\\\\DC1", "staff", 0, list), 0) << "names are case-insensitive";
    EXPECT_EQ(dir.GroupGetUsers("\\\\DC1", "Empty", 0, list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(dir.GroupGetUsers("\\\\DC1", "Nope", 0, list), net_status::GroupNotFound);
    EXPECT_EQ(dir.GroupGetUsers("\\\\DC1", "Readers", 0, list), net_status::GroupNotFound)
        << "a local group is no global group";
    EXPECT_EQ(dir.GroupGetUsers("\\\\DC1", "alice", 0, list), net_status::GroupNotFound);

    // Global groups of a user in group order, whatever order the memberships were made in.
    EXPECT_EQ(dir.UserGetGroups("\\\\DC1", "alice", 0, list), 0);
    EXPECT_EQ(list, (Names{"Staff", "Admins"}));
    EXPECT_EQ(dir.UserGetGroups("\\\\DC1", "carol", 0, list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(dir.UserGetGroups("\\\\DC1", "Staff", 0, list), net_status::UserNotFound);

    std::vector<Sid> sids;
    EXPECT_EQ(dir.LocalGroupGetMembers("FS1", "Nobody", 0, sids), 0);
    EXPECT_TRUE(sids.empty());
    EXPECT_EQ(dir.LocalGroupGetMembers("FS1", "Missing", 0, sids), net_status::NoSuchAlias);
    EXPECT_EQ(dir.LocalGroupGetMembers("FS1", "Broken", 0, sids), 0);
    EXPECT_EQ(sids, (std::vector<Sid>{dir.SidOf("FS1", "svc"), {"S-1-5-21-7-8-9-4242"}}));
}

TEST(SampleDirectoryCalls, UserLocalGroupsAreDirectUnlessIndirectIsAsked) {
    SampleDirectory dir = Load();
    struct Case {
        std::string user;
        std::uint32_t flags;
        NetStatus status;
        Names groups;
    };
    const Case cases[] = {
        {"alice", 0, 0, {"Printers", "Writers"}},
        {"alice", 1, 0, {"Readers", "Printers", "Writers"}}, // Readers through Staff
        {"bob", 0, 0, {}},
        {"bob", 1, 0, {"Readers"}},
        {"carol", 0, 0, {"Readers"}},
        {"ghost", 0, net_status::UserNotFound, {}},
        {"alice", 2, net_status::InvalidParameter, {}},
    };
    for (const Case& c : cases) {
        Names groups;
        EXPECT_EQ(dir.UserGetLocalGroups("\\\\DC1", c.user, 0, c.flags, groups), c.status)
            << c.user << " flags " << c.flags;
        EXPECT_EQ(groups, c.groups) << c.user << " flags " << c.flags;
    }
}

TEST(SampleDirectoryCalls, UserRecordsCarryGivenFieldsAndDefaults) {
    SampleDirectory dir = Load();
    UserInfo3 a, b, ws, c;
    ASSERT_EQ(dir.UserGetInfo("\\\\DC1", "ALICE", 3, a), 0);
    ASSERT_EQ(dir.UserGetInfo("\\\\DC1", "bob", 3, b), 0);
    ASSERT_EQ(dir.UserGetInfo("\\\\DC1", "WS9$", 3, ws), 0);
    ASSERT_EQ(dir.UserGetInfo("\\\\DC1", "carol", 3, c), 0);

    EXPECT_EQ(a.name, "alice"); // as stored, not as asked
    EXPECT_EQ(a.full_name, "Alice Ärger");
    EXPECT_EQ(a.home_dir, "\\\\FS1\\home\\alice");
    EXPECT_EQ(a.priv, 2u);
    EXPECT_EQ(a.user_id, 1100u);
    EXPECT_EQ(a.last_logon, 1700000000u);
    EXPECT_EQ(a.num_logons, 7u);
    EXPECT_EQ(a.flags, 0x201u);
    EXPECT_EQ(a.acct_expires, TIMEQ_FOREVER);
    EXPECT_EQ(a.last_logoff, 0u);
    EXPECT_EQ(a.primary_group_id, 513u);

    EXPECT_EQ(b.flags, 0x201u | UF_ACCOUNTDISABLE | UF_LOCKOUT);
    EXPECT_EQ(b.password_age, 30u * 86400 + 23 * 3600);
    EXPECT_EQ(b.acct_expires, 0u);
    EXPECT_EQ(b.bad_pw_count, 3u);
    EXPECT_EQ(b.password_expired, 1u);
    EXPECT_EQ(b.priv, 1u);
    EXPECT_EQ(b.user_id, 1101u) << "the next free RID after alice's";

    EXPECT_EQ(ws.flags, 0x1001u);
    EXPECT_EQ(ws.primary_group_id, 515u);
    EXPECT_EQ(c.flags, 513u);

    UserInfo3 none;
    none.name = "stale";
    EXPECT_EQ(dir.UserGetInfo("\\\\DC1", "Staff", 3, none), net_status::UserNotFound);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(dir.UserGetInfo("FS1", "alice", 3, none), net_status::UserNotFound)
        << "a domain user is not the server's";
}

TEST(SampleDirectoryCalls, OnlyTheLevelsTheProgramUsesAreServed) {
    SampleDirectory dir = Load();
    Names list;
    std::vector<Sid> sids;
    UserInfo3 info;
    EXPECT_EQ(dir.GroupEnum("DC1", 1, list), net_status::InvalidLevel);
    EXPECT_EQ(dir.LocalGroupEnum("DC1", 1, list), net_status::InvalidLevel);
    EXPECT_EQ(dir.GroupGetUsers("DC1", "Staff", 1, list), net_status::InvalidLevel);
    EXPECT_EQ(dir.LocalGroupGetMembers("FS1", "Mixed", 2, sids), net_status::InvalidLevel);
    EXPECT_EQ(dir.UserGetInfo("DC1", "alice", 0, info), net_status::InvalidLevel);
    EXPECT_EQ(dir.UserGetGroups("DC1", "alice", 1, list), net_status::InvalidLevel);
    EXPECT_EQ(dir.UserGetLocalGroups("DC1", "alice", 1, 0, list), net_status::InvalidLevel);
}

TEST(SampleDirectoryCalls, ControllerLookupAnswersForDomainsTheAskerKnows) {
    SampleDirectory dir = Load();
    struct Case {
        std::string server, domain;
        NetStatus status;
        std::string dc;
    };
    const Case cases[] = {
        {"", "CORP", 0, "\\\\DC1"},
        {"", "corp", 0, "\\\\DC1"},
        {"", "", 0, "\\\\DC1"}, // the asker's primary domain
        {"", "OTHER", net_status::DCNotFound, ""},
        {"", "NOWHERE", net_status::DCNotFound, ""},
        {"", "DC1", net_status::DCNotFound, ""}, // a computer name is no domain name
        {"\\\\DC9", "OTHER", 0, "\\\\DC9"},
        {"DC9", "CORP", net_status::DCNotFound, ""},
        {"FS1", "CORP", 0, "\\\\DC1"},
        {"NOPE", "CORP", net_status::BadNetPath, ""},
    };
    for (const Case& c : cases) {
        std::string dc = "stale";
        EXPECT_EQ(dir.GetDCName(c.server, c.domain, dc), c.status) << c.server << " " << c.domain;
        EXPECT_EQ(dc, c.dc) << c.server << " " << c.domain;
    }
}

TEST(SampleDirectoryCalls, RoleLookupTellsControllersFromMembersAndWorkgroups) {
    SampleDirectory dir = Load();
    dir.AddServer("LONE");
    struct Case {
        std::string server;
        NetStatus status;
        MachineRole role;
        std::string domain;
    };
    const Case cases[] = {
        {"\\\\DC1", 0, MachineRole::PrimaryDomainController, "CORP"},
        {"corp", 0, MachineRole::PrimaryDomainController, "CORP"},
        {"DC9", 0, MachineRole::PrimaryDomainController, "OTHER"},
        {"\\\\FS1", 0, MachineRole::MemberServer, "CORP"},
        {"LONE", 0, MachineRole::StandaloneServer, "WORKGROUP"},
        {"", 0, MachineRole::MemberWorkstation, "CORP"}, // the local computer, WS9
        {"NOPE", net_status::BadNetPath, MachineRole::StandaloneWorkstation, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        PrimaryDomainInfo info{MachineRole::MemberServer, "stale"};
        EXPECT_EQ(dir.GetPrimaryDomainInfo(c.server, info), c.status);
        EXPECT_EQ(info.role, c.role);
        EXPECT_EQ(info.domainNameFlat, c.domain);
    }
}

TEST(SampleDirectoryCalls, AccountLookupDependsOnTheMachineAsked) {
    SampleDirectory dir = Load();
    std::vector<Sid> mixed;
    ASSERT_EQ(dir.LocalGroupGetMembers("\\\\FS1", "Mixed", 0, mixed), 0);
    ASSERT_EQ(mixed.size(), 6u);
    struct Expect {
        NetStatus status;
        std::string account, domain;
        SidType type;
    };
    // On FS1: its own accounts, trusted CORP and well-known ones; not OTHER's.
    const Expect onServer[] = {
        {0, "svc", "FS1", SidType::User},
        {0, "alice", "CORP", SidType::User},
        {0, "Everyone", "", SidType::WellKnownGroup},
        {0, "Authenticated Users", "NT AUTHORITY", SidType::WellKnownGroup},
        {net_status::NoneMapped, "", "", SidType::Unknown},
        {0, "backup", "FS1", SidType::User},
    };
    // On the local workstation (trusting CORP only): FS1's accounts are foreign.
    const Expect onLocal[] = {
        {net_status::NoneMapped, "", "", SidType::Unknown},
        {0, "alice", "CORP", SidType::User},
        {0, "Everyone", "", SidType::WellKnownGroup},
        {0, "Authenticated Users", "NT AUTHORITY", SidType::WellKnownGroup},
        {net_status::NoneMapped, "", "", SidType::Unknown},
        {net_status::NoneMapped, "", "", SidType::Unknown},
    };
    for (const auto& [system, expected] :
         {std::pair{std::string("FS1"), onServer}, std::pair{std::string("\\\\fs1"), onServer},
          std::pair{std::string(""), onLocal}, std::pair{std::string("WS9"), onLocal}}) {
        for (std::size_t i = 0; i < mixed.size(); ++i) {
            AccountName name{"stale", "stale", SidType::Computer};
            EXPECT_EQ(dir.LookupAccountSid(system, mixed[i], name), expected[i].status)
                << "system '" << system << "' member " << i;
            EXPECT_EQ(name.account, expected[i].account) << "system '" << system << "' " << i;
            EXPECT_EQ(name.domain, expected[i].domain) << "system '" << system << "' " << i;
            EXPECT_EQ(name.type, expected[i].type) << "system '" << system << "' " << i;
        }
    }

    AccountName name;
    EXPECT_EQ(dir.LookupAccountSid("FS1", {"S-1-5-21-7-8-9-4242"}, name), net_status::NoneMapped);
    EXPECT_EQ(dir.LookupAccountSid("NOPE", mixed[0], name), RpcServerUnavailable);
    EXPECT_EQ(dir.LookupAccountSid("DC1", dir.SidOf("CORP", "Admins"), name), 0);
    EXPECT_EQ(name.type, SidType::Group);
    EXPECT_EQ(dir.LookupAccountSid("DC1", dir.SidOf("CORP", "Readers"), name), 0);
    EXPECT_EQ(name.type, SidType::Alias);
    EXPECT_EQ(dir.SidOf("CORP", "Admins").text, "S-1-5-21-1-2-3-512");

    // Texts near an account's SID name no account: the SID is matched as written.
    ASSERT_EQ(dir.SidOf("CORP", "alice").text, "S-1-5-21-1-2-3-1100");
    EXPECT_EQ(dir.LookupAccountSid("DC1", {"S-1-5-21-1-2-3-1100"}, name), 0);
    for (const char* near : {"S-1-5-21-1-2-3-01100", "S-1-5-21-1-2-3-+1100", "S-1-5-21-1-2-3-1100 ",
                             "S-1-5-21-1-2-3-11000", "S-1-5-21-1-2-3-", "S-1-5-21-1-2-3",
                             "S-1-5-21-1-2-3--1100", "S-1-5-21-1-2-03-1100", "s-1-5-21-1-2-3-1100",
                             "S-1-5-21-1-2-3-4294968396", "-1100", "1100", ""})
        EXPECT_EQ(dir.LookupAccountSid("DC1", {near}, name), net_status::NoneMapped) << near;
}

TEST(SampleDirectoryBuilder, BuildsTheSameDirectoryWithoutJson) {
    SampleDirectory dir;
    dir.AddDomain("LAB", "\\\\LABDC");
    dir.AddServer("app1");
    dir.AddTrust("APP1", "lab");
    dir.SetLocalComputer("app1");
    for (int i = 0; i < 3; ++i) {
        UserInfo3 u;
        u.name = "user" + std::to_string(i);
        u.bad_pw_count = static_cast<std::uint32_t>(i);
        dir.AddUser("LAB", u);
    }
    dir.AddGroup("LAB", "All");
    dir.AddGroup("LAB", "Few");
    dir.AddGroupMember("LAB", "Few", "user2");
    dir.AddGroupMember("LAB", "All", "user2");
    dir.AddGroupMember("LAB", "All", "user0");
    dir.AddLocalGroup("APP1", "Ops");
    dir.AddLocalGroupMember("APP1", "Ops", "LAB\\user1");
    dir.AddLocalGroupMember("APP1", "Ops", "Everyone");

    Names members;
    ASSERT_EQ(dir.GroupGetUsers("\\\\LABDC", "All", 0, members), 0);
    EXPECT_EQ(members, (Names{"user2", "user0"}));
    Names of;
    ASSERT_EQ(dir.UserGetGroups("LABDC", "user2", 0, of), 0);
    EXPECT_EQ(of, (Names{"All", "Few"})) << "group order, not the order of joining";
    std::string dc;
    ASSERT_EQ(dir.GetDCName("", "LAB", dc), 0);
    EXPECT_EQ(dc, "\\\\LABDC");
    std::vector<Sid> sids;
    ASSERT_EQ(dir.LocalGroupGetMembers("", "Ops", 0, sids), 0);
    ASSERT_EQ(sids.size(), 2u);
    AccountName name;
    ASSERT_EQ(dir.LookupAccountSid("APP1", sids[0], name), 0);
    EXPECT_EQ(name.account, "user1");
    EXPECT_EQ(name.domain, "LAB");

    // A local computer may be told to resolve a server's own accounts; controllers it finds
    // only for domains.
    dir.AddServer("lone");
    UserInfo3 soloUser;
    soloUser.name = "solo";
    dir.AddUser("lone", soloUser);
    const Sid solo = dir.SidOf("lone", "solo");
    EXPECT_EQ(dir.LookupAccountSid("", solo, name), net_status::NoneMapped);
    dir.SetLocalComputer(std::nullopt, std::vector<std::string>{"LONE", "LAB"});
    EXPECT_EQ(dir.LookupAccountSid("", solo, name), 0);
    EXPECT_EQ(name.domain, "LONE");
    EXPECT_EQ(dir.GetDCName("", "", dc), 0);
    EXPECT_EQ(dc, "\\\\LABDC");
    EXPECT_EQ(dir.GetDCName("", "LONE", dc), net_status::DCNotFound);

    EXPECT_THROW(dir.AddGroupMember("LAB", "All", "user0"), std::invalid_argument);
    EXPECT_THROW(dir.AddUser("NOWHERE", UserInfo3{}), std::invalid_argument);
    EXPECT_THROW(dir.AddLocalGroupMember("APP1", "Ops", "Ops"), std::invalid_argument);
}

// ---- Faults and the call log ---------------------------------------------------------------

TEST(SampleDirectoryFaults, FaultsHitEveryCallOneArgumentOrTheNthCall) {
    SampleDirectory dir = Load();
    UserInfo3 info;
    auto status = [&](const std::string& user) { return dir.UserGetInfo("DC1", user, 3, info); };

    dir.InjectFault(NetCall::UserGetInfo, net_status::AccessDenied);
    EXPECT_EQ(status("alice"), net_status::AccessDenied);
    EXPECT_EQ(info.name, "") << "a failed call gives no record";
    EXPECT_EQ(status("ghost"), net_status::AccessDenied);
    dir.ClearFaults();
    EXPECT_EQ(status("alice"), 0);

    dir.InjectFault(NetCall::UserGetInfo, 2221, {.argument = "bob"});
    EXPECT_EQ(status("alice"), 0);
    EXPECT_EQ(status("bob"), 2221);
    EXPECT_EQ(status("BOB"), 0) << "the argument matches as passed";
    dir.ClearFaults();

    // Counted from the injection, per call kind, whatever the other calls do meanwhile.
    dir.InjectFault(NetCall::UserGetInfo, 59, {.nth = 2});
    Names groups;
    EXPECT_EQ(dir.UserGetGroups("DC1", "alice", 0, groups), 0);
    EXPECT_EQ(status("alice"), 0);
    EXPECT_EQ(status("alice"), 59);
    EXPECT_EQ(status("alice"), 0);
    dir.ClearFaults();

    dir.InjectFault(NetCall::UserGetInfo, 1, {.argument = "bob", .nth = 2});
    EXPECT_EQ(status("bob"), 0);
    EXPECT_EQ(status("alice"), 0) << "the second call, but not for bob";
    EXPECT_EQ(status("bob"), 0);
    dir.ClearFaults();

    dir.InjectFault(NetCall::UserGetInfo, 7, {.server = "FS1"});
    dir.InjectFault(NetCall::UserGetInfo, 8);
    EXPECT_EQ(dir.UserGetInfo("FS1", "svc", 3, info), 7) << "the first injected fault answers";
    EXPECT_EQ(status("alice"), 8);
}

TEST(SampleDirectoryFaults, EveryCallKindCanFail) {
    SampleDirectory dir = Load();
    const Sid sid = dir.SidOf("FS1", "svc");
    Names list;
    std::vector<Sid> sids;
    UserInfo3 info;
    std::string dc;
    AccountName name;
    PrimaryDomainInfo role;
    const struct {
        NetCall call;
        std::function<NetStatus()> run;
        std::function<bool()> cleared;
    } calls[] = {
        {NetCall::GroupEnum, [&] { return dir.GroupEnum("DC1", 0, list); },
         [&] { return list.empty(); }},
        {NetCall::LocalGroupEnum, [&] { return dir.LocalGroupEnum("FS1", 0, list); },
         [&] { return list.empty(); }},
        {NetCall::GroupGetUsers, [&] { return dir.GroupGetUsers("DC1", "Staff", 0, list); },
         [&] { return list.empty(); }},
        {NetCall::LocalGroupGetMembers,
         [&] { return dir.LocalGroupGetMembers("FS1", "Mixed", 0, sids); },
         [&] { return sids.empty(); }},
        {NetCall::UserGetInfo, [&] { return dir.UserGetInfo("DC1", "alice", 3, info); },
         [&] { return info.name.empty(); }},
        {NetCall::UserGetGroups, [&] { return dir.UserGetGroups("DC1", "alice", 0, list); },
         [&] { return list.empty(); }},
        {NetCall::UserGetLocalGroups,
         [&] { return dir.UserGetLocalGroups("DC1", "alice", 0, 0, list); },
         [&] { return list.empty(); }},
        {NetCall::GetDCName, [&] { return dir.GetDCName("", "CORP", dc); },
         [&] { return dc.empty(); }},
        {NetCall::LookupAccountSid, [&] { return dir.LookupAccountSid("FS1", sid, name); },
         [&] { return name.account.empty(); }},
        {NetCall::GetPrimaryDomainInfo, [&] { return dir.GetPrimaryDomainInfo("FS1", role); },
         [&] { return role.domainNameFlat.empty(); }},
    };
    for (const auto& c : calls) {
        ASSERT_EQ(c.run(), 0) << NetCallName(c.call);
        ASSERT_FALSE(c.cleared()) << NetCallName(c.call);
        dir.InjectFault(c.call, 1234);
        EXPECT_EQ(c.run(), 1234) << NetCallName(c.call);
        EXPECT_TRUE(c.cleared()) << NetCallName(c.call) << " left a result behind";
        dir.ClearFaults();
    }
}

TEST(SampleDirectoryLog, RecordsServerArgumentAndStatusInOrder) {
    SampleDirectory dir = Load();
    std::string dc;
    Names list;
    UserInfo3 info;
    dir.GetDCName("", "CORP", dc);
    dir.GroupEnum(dc, 0, list);
    dir.UserGetInfo(dc, "ghost", 3, info);
    dir.InjectFault(NetCall::UserGetInfo, 5, {.argument = "bob"});
    dir.UserGetInfo(dc, "bob", 3, info);

    const std::vector<NetCallRecord>& log = dir.CallLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].call, NetCall::GetDCName);
    EXPECT_EQ(log[0].server, "");
    EXPECT_EQ(log[0].argument, "CORP");
    EXPECT_EQ(log[1].call, NetCall::GroupEnum);
    EXPECT_EQ(log[1].server, "\\\\DC1");
    EXPECT_EQ(log[1].argument, "");
    EXPECT_EQ(log[2].argument, "ghost");
    EXPECT_EQ(log[2].status, net_status::UserNotFound);
    EXPECT_EQ(log[3].status, 5);
    EXPECT_EQ(dir.CallCount(NetCall::UserGetInfo), 2u);
    EXPECT_EQ(dir.CallCount(NetCall::LookupAccountSid), 0u);

    dir.ClearCallLog();
    dir.SetCallLogEnabled(false);
    dir.UserGetInfo(dc, "alice", 3, info);
    EXPECT_TRUE(dir.CallLog().empty());
    EXPECT_EQ(dir.CallCount(NetCall::UserGetInfo), 1u) << "counts go on without the log";
}

// ---- Times ---------------------------------------------------------------------------------

TEST(SampleDirectoryTimes, TimeFieldsReadAsUtcOrAsLocalTimeAtLoad) {
    struct Case {
        const char* tz;
        const char* field;
        const char* value; // JSON text
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"UTC", "last_logon", "86400", 86400},
        {"UTC", "last_logon", "\"never\"", 0},
        {"UTC", "last_logoff", "\"never\"", 0},
        {"UTC", "acct_expires", "\"never\"", TIMEQ_FOREVER},
        {"UTC", "acct_expires", "4294967295", TIMEQ_FOREVER},
        {"America/New_York", "last_logon", "\"1970-01-02T00:00:00Z\"", 86400},
        {"America/New_York", "last_logon", "\"2024-01-01T00:00:00+01:00\"", 1704063600},
        {"America/New_York", "last_logon", "\"2024-01-01T00:00:00-0530\"", 1704087000},
        {"America/New_York", "last_logon", "\"2024-01-01T00:00:00\"", 1704085200},
        {"America/New_York", "last_logon", "\"2024-07-01\"", 1719806400}, // summer time
        {"Asia/Tokyo", "last_logon", "\"2024-01-01T00:00:00\"", 1704034800},
        {"Asia/Tokyo", "acct_expires", "\"2024-01-01 09:30\"", 1704069000},
        // The field is unsigned: dates run on past 2038 to 2106.
        {"UTC", "acct_expires", "\"2038-01-19T03:14:07Z\"", 0x7FFFFFFFu},
        {"UTC", "acct_expires", "\"2038-01-19T03:14:08Z\"", 0x80000000u},
        {"America/New_York", "last_logoff", "\"2040-04-26T08:00:00\"", 2219054400u},
        {"UTC", "last_logon", "\"2106-02-07T06:28:14Z\"", 0xFFFFFFFEu},
        {"UTC", "last_logon", "3000000000", 3000000000u},
    };
    for (const Case& c : cases) {
        TzScope tz(c.tz);
        const std::string json =
            std::string(R"({"servers": [{"name": "S", "users": [{"name": "u", ")") + c.field +
            "\": " + c.value + "}]}]}";
        SampleDirectory dir = SampleDirectory::FromJson(QByteArray::fromStdString(json));
        UserInfo3 u;
        ASSERT_EQ(dir.UserGetInfo("S", "u", 3, u), 0);
        const std::uint32_t got = std::string(c.field) == "last_logon"    ? u.last_logon
                                  : std::string(c.field) == "last_logoff" ? u.last_logoff
                                                                          : u.acct_expires;
        EXPECT_EQ(got, c.expected) << c.tz << " " << c.field << " " << c.value;
    }
}

TEST(SampleDirectoryTimes, LocalMidnightStaysMidnightInTheZoneItWasLoadedIn) {
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Australia/Adelaide", "UTC"}) {
        TzScope tz(zone);
        SampleDirectory dir = SampleDirectory::FromJson(
            R"({"servers": [{"name": "S", "users": [{"name": "u",
                "last_logon": "2025-03-30T00:00:00"}]}]})");
        UserInfo3 u;
        ASSERT_EQ(dir.UserGetInfo("S", "u", 3, u), 0);
        const CivilTime t = ToLocalCivilTime(u.last_logon);
        EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  (std::vector<int>{2025, 3, 30, 0, 0, 0}))
            << zone;
    }
}
