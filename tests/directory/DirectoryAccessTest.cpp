#include <gtest/gtest.h>

#include "directory/DirectoryAccess.h"
#include "directory/DirectoryFixtures.h"
#include "directory/ENTException.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace kolmaro {
void PrintTo(const LocalGroupMember& m, std::ostream* os) {
    *os << (m.named ? "" : "unnamed ") << m.name;
}
} // namespace kolmaro

namespace {

std::vector<std::string> Names(const std::vector<LocalGroupMember>& members) {
    std::vector<std::string> names;
    for (const LocalGroupMember& m : members) {
        EXPECT_TRUE(m.named) << m.name;
        names.push_back(m.name);
    }
    return names;
}

class DirectoryAccessTest : public ::testing::Test {
protected:
    SampleDirectory sample = SmallDirectory();
    CountingCursor cursor;
    DirectoryAccess dir{sample, cursor};

    // The server argument of the last call of a kind.
    std::string LastServer(NetCall call) const {
        for (auto it = sample.CallLog().rbegin(); it != sample.CallLog().rend(); ++it)
            if (it->call == call)
                return it->server;
        return "<none>";
    }
    // Runs `f`, expecting ENTException with `code` and the arrow cursor.
    template <class F> void ExpectFailure(F f, int code) {
        cursor.SetHourglass();
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << code;
        } catch (const ENTException& e) {
            EXPECT_EQ(e.ErrorCode, code);
            EXPECT_FALSE(cursor.busy) << "the cursor must be the arrow again";
        }
    }
};

TEST_F(DirectoryAccessTest, EachRoutineAddressesItsServer) {
    dir.QueryTarget = "CORP";
    dir.DCName = dir.GetDCName("CORP");
    EXPECT_EQ(dir.DCName, "\\\\DC1");
    EXPECT_EQ(LastServer(NetCall::GetDCName), "");

    EXPECT_EQ(dir.EnumGlobalGroups(),
              (std::vector<std::string>{"Five", "Machines", "Empty", "Sales"}));
    EXPECT_EQ(LastServer(NetCall::GroupEnum), "\\\\DC1");
    dir.GetGlobalGroupMembers("Five");
    EXPECT_EQ(LastServer(NetCall::GroupGetUsers), "\\\\DC1");
    EXPECT_EQ(dir.GetDomainUserInfo(3, "old").name, "old");
    EXPECT_EQ(LastServer(NetCall::UserGetInfo), "\\\\DC1");
    EXPECT_EQ(dir.GetUserGlobalGroups("old"), (std::vector<std::string>{"Five", "Sales"}));
    EXPECT_EQ(LastServer(NetCall::UserGetGroups), "\\\\DC1");
    EXPECT_EQ(dir.GetUserLocalGroups("old"), (std::vector<std::string>{"Printers"}));
    EXPECT_EQ(LastServer(NetCall::UserGetLocalGroups), "\\\\DC1");

    dir.QueryTarget = "\\\\FS1";
    EXPECT_EQ(dir.EnumLocalGroups(),
              (std::vector<std::string>{"Share Editors", "Readers", "Legacy"}));
    EXPECT_EQ(LastServer(NetCall::LocalGroupEnum), "\\\\FS1");
    EXPECT_EQ(dir.GetServerUserInfo(3, "scanner").name, "scanner");
    EXPECT_EQ(LastServer(NetCall::UserGetInfo), "\\\\FS1");
}

TEST_F(DirectoryAccessTest, GroupEnumerationsSetTheFilledFlagOnlyOnSuccess) {
    dir.DCName = "\\\\DC1";
    sample.InjectFault(NetCall::GroupEnum, 5, {.argument = {}, .nth = 1, .server = {}});
    ExpectFailure([&] { dir.EnumGlobalGroups(); }, 5);
    EXPECT_FALSE(dir.GroupListFilled);
    dir.EnumGlobalGroups();
    EXPECT_TRUE(dir.GroupListFilled);

    dir.GroupListFilled = false;
    dir.QueryTarget = "FS1";
    dir.EnumLocalGroups();
    EXPECT_TRUE(dir.GroupListFilled);
}

TEST_F(DirectoryAccessTest, BeforeTheGroupListIsFilledTheLocalComputerIsAsked) {
    // Nothing captured yet: both server arguments are empty, which addresses the local computer
    // (here one without accounts).
    ExpectFailure([&] { dir.GetGlobalGroupMembers("Five"); }, net_status::BadNetPath);
    EXPECT_EQ(LastServer(NetCall::GroupGetUsers), "");
    ExpectFailure([&] { dir.GetLocalGroupMembers("Share Editors"); }, net_status::BadNetPath);
    EXPECT_EQ(LastServer(NetCall::LocalGroupGetMembers), "");
}

TEST_F(DirectoryAccessTest, GlobalMembersLeaveOutNamesWithADollarSign) {
    dir.DCName = "\\\\DC1";
    // Not only at the end: a "$" anywhere in the name leaves it out.
    for (const char* name : {"svc$sql", "$admin"}) {
        sample.AddUser("CORP", User(name));
        sample.AddGroupMember("CORP", "Machines", name);
    }
    EXPECT_EQ(dir.GetGlobalGroupMembers("Machines"), (std::vector<std::string>{"fresh"}));
    EXPECT_TRUE(dir.GetGlobalGroupMembers("Empty").empty());
}

TEST_F(DirectoryAccessTest, LocalMembersKeepTheServersOwnAccounts) {
    // "\\FS1": names are resolved on FS1, and its own accounts carry the domain "FS1".
    dir.QueryTarget = "\\\\fs1";
    EXPECT_EQ(Names(dir.GetLocalGroupMembers("Share Editors")),
              (std::vector<std::string>{"scanner", "backup"}));
    EXPECT_EQ(LastServer(NetCall::LookupAccountSid), "fs1");

    // A bare name: names are resolved on the local computer, where only accounts without a
    // domain (such as Everyone) qualify, and FS1's own accounts cannot be named at all.
    dir.QueryTarget = "FS1";
    EXPECT_EQ(Names(dir.GetLocalGroupMembers("Readers")), (std::vector<std::string>{"Everyone"}));
    EXPECT_EQ(LastServer(NetCall::LookupAccountSid), "");
}

TEST_F(DirectoryAccessTest, LocalMembersComparisonName) {
    // Only a to z are upper-cased for the comparison: the server "büro" writes its own
    // accounts' domain as "BüRO", which a full upper-casing ("BÜRO") would not match.
    sample.AddServer("büro");
    sample.AddUser("büro", User("clerk"));
    sample.AddLocalGroup("büro", "Clerks");
    sample.AddLocalGroupMember("büro", "Clerks", "clerk");
    dir.QueryTarget = "\\\\büro";
    EXPECT_EQ(Names(dir.GetLocalGroupMembers("Clerks")), (std::vector<std::string>{"clerk"}));

    // The comparison name, which the lookups are sent to, keeps 255 characters of the target.
    const std::string longName(300, 'L');
    sample.AddServer(longName);
    sample.AddUser(longName, User("clerk"));
    sample.AddLocalGroup(longName, "Clerks");
    sample.AddLocalGroupMember(longName, "Clerks", "clerk");
    dir.QueryTarget = "\\\\" + longName;
    ExpectFailure([&] { dir.GetLocalGroupMembers("Clerks"); }, RpcServerUnavailable);
    EXPECT_EQ(LastServer(NetCall::LookupAccountSid), longName.substr(0, 255));
}

TEST_F(DirectoryAccessTest, AMemberNoOneCanNameIsListedByItsSid) {
    // 1332 from the lookup is the SID of a deleted account or of a domain the server does not
    // know: kept, in the server's order; any other failure of the lookup still ends the listing.
    sample.AddLocalGroupMember("FS1", "Legacy", "scanner");
    dir.QueryTarget = "\\\\FS1";
    EXPECT_EQ(dir.GetLocalGroupMembers("Legacy"),
              (std::vector<LocalGroupMember>{
                  {"backup", true}, {"S-1-5-21-9-9-9-1199", false}, {"scanner", true}}));
    sample.InjectFault(NetCall::LookupAccountSid, net_status::AccessDenied,
                       {.argument = "S-1-5-21-9-9-9-1199"});
    ExpectFailure([&] { dir.GetLocalGroupMembers("Legacy"); }, net_status::AccessDenied);

    // With the bare name the lookups run on the local computer, which cannot name FS1's own
    // accounts either: they are listed by their SIDs too.
    sample.ClearFaults();
    dir.QueryTarget = "FS1";
    const std::vector<LocalGroupMember> bare = dir.GetLocalGroupMembers("Share Editors");
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(bare[0], (LocalGroupMember{sample.SidOf("FS1", "scanner").text, false}));
    EXPECT_EQ(bare[1], (LocalGroupMember{"Everyone", true}));
    EXPECT_EQ(bare[2], (LocalGroupMember{sample.SidOf("FS1", "backup").text, false}));
}

TEST_F(DirectoryAccessTest, AControllersLocalGroupsHoldItsDomainsUsers) {
    // A controller keeps no accounts of its own: the users of its domain are its own, whichever
    // name it is addressed by. A global group is no user; a SID no one names is still a row.
    sample.AddLocalGroupMember("CORP", "Printers", "Sales");
    sample.AddLocalGroupMember("CORP", "Printers", "S-1-5-21-9-9-9-1199");
    sample.AddLocalGroupMember("CORP", "Printers", "Everyone");
    sample.AddLocalGroupMember("CORP", "Printers", "fresh");
    const LocalGroupMember old{"old", true}, orphan{"S-1-5-21-9-9-9-1199", false},
        fresh{"fresh", true}, everyone{"Everyone", true};
    struct Case {
        const char* target;
        std::vector<LocalGroupMember> members;
    };
    // With the bare name the lookups run on the local computer, where Everyone qualifies too.
    const std::vector<Case> cases = {
        {"\\\\DC1", {old, orphan, fresh}},
        {"\\\\dc1", {old, orphan, fresh}},
        {"DC1", {old, orphan, everyone, fresh}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        dir.QueryTarget = c.target;
        EXPECT_EQ(dir.GetLocalGroupMembers("Printers"), c.members);
        EXPECT_EQ(LastServer(NetCall::GetPrimaryDomainInfo), c.target);
    }

    // A server in the domain keeps only its own accounts, as before.
    sample.AddLocalGroupMember("FS1", "Share Editors", "CORP\\fresh");
    dir.QueryTarget = "\\\\FS1";
    EXPECT_EQ(Names(dir.GetLocalGroupMembers("Share Editors")),
              (std::vector<std::string>{"scanner", "backup"}));

    // Asked for them, it gives its members of other domains apart, in the server's order:
    // users (not computers, not Everyone) and groups, each with its domain.
    sample.AddLocalGroupMember("FS1", "Share Editors", "CORP\\Sales");
    sample.AddLocalGroupMember("FS1", "Share Editors", "CORP\\WS01$");
    std::vector<AccountName> others;
    EXPECT_EQ(Names(dir.GetLocalGroupMembers("Share Editors", &others)),
              (std::vector<std::string>{"scanner", "backup"}));
    std::vector<std::string> qualified;
    for (const AccountName& a : others)
        qualified.push_back(a.domain + "\\" + a.account + (a.type == SidType::User ? " user" : ""));
    EXPECT_EQ(qualified,
              (std::vector<std::string>{"CORP\\old user", "CORP\\fresh user", "CORP\\Sales"}));
}

TEST_F(DirectoryAccessTest, EveryCallsFailureRaisesItsStatus) {
    dir.QueryTarget = "\\\\FS1";
    dir.DCName = "\\\\DC1";
    struct Case {
        NetCall call;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {NetCall::GroupEnum, [&] { dir.EnumGlobalGroups(); }},
        {NetCall::LocalGroupEnum, [&] { dir.EnumLocalGroups(); }},
        {NetCall::GroupGetUsers, [&] { dir.GetGlobalGroupMembers("Five"); }},
        {NetCall::LocalGroupGetMembers, [&] { dir.GetLocalGroupMembers("Share Editors"); }},
        {NetCall::LookupAccountSid, [&] { dir.GetLocalGroupMembers("Share Editors"); }},
        {NetCall::GetPrimaryDomainInfo, [&] { dir.GetLocalGroupMembers("Share Editors"); }},
        {NetCall::UserGetInfo, [&] { dir.GetDomainUserInfo(3, "old"); }},
        {NetCall::UserGetInfo, [&] { dir.GetServerUserInfo(3, "scanner"); }},
        {NetCall::UserGetGroups, [&] { dir.GetUserGlobalGroups("old"); }},
        {NetCall::UserGetLocalGroups, [&] { dir.GetUserLocalGroups("old"); }},
        {NetCall::GetDCName, [&] { dir.GetDCName("CORP"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NetCallName(c.call));
        sample.ClearFaults();
        sample.InjectFault(c.call, 1722);
        ExpectFailure(c.run, 1722);
    }
    EXPECT_FALSE(dir.GroupListFilled);
}

TEST_F(DirectoryAccessTest, ControllerLookupFailures) {
    ExpectFailure([&] { dir.GetDCName("NOWHERE"); }, net_status::DCNotFound);
    // The platform takes 255 characters at most; a longer name is refused, not cut to another.
    ExpectFailure([&] { dir.GetDCName(std::string(256, 'A')); }, net_status::InvalidParameter);
    EXPECT_EQ(sample.CallCount(NetCall::GetDCName), 1u);

    // The limit counts UTF-16 units: one per character, two beyond the Basic Multilingual Plane.
    const auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += text;
        return out;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        std::string domain;
        bool reachesThePlatform;
    };
    const std::vector<Case> cases = {
        {std::string(255, 'A'), true},   {times("é", 255), true},    {times("é", 256), false},
        {times(emoji, 127) + "A", true}, {times(emoji, 128), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.domain.size() << " bytes");
        const std::size_t before = sample.CallCount(NetCall::GetDCName);
        ExpectFailure([&] { dir.GetDCName(c.domain); },
                      c.reachesThePlatform ? net_status::DCNotFound : net_status::InvalidParameter);
        EXPECT_EQ(sample.CallCount(NetCall::GetDCName), before + (c.reachesThePlatform ? 1 : 0));
    }
}

TEST(ENTExceptionTest, MessageCarriesThePlatformText) {
    struct Case {
        int code;
        const char* message;
    } cases[] = {
        {2220, "Error 2220 : The group name could not be found."},
        {53, "Error 53 : The network path was not found."},
        {99999, "Error 99999"},
        {-5, "Error -5"},
    };
    for (const auto& c : cases) {
        ENTException e(c.code);
        EXPECT_EQ(e.ErrorCode, c.code);
        EXPECT_STREQ(e.what(), c.message);
    }
}

TEST(SecondsToDateTimeTest, ConvertsThroughTheProcessTimeZone) {
    setenv("TZ", "America/New_York", 1);
    ReloadTimeZone();
    const CivilTime t = DecodeDateTime(SecondsToDateTime(0));
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{1969, 12, 31, 19, 0, 0}));
    // 1899-12-30 is day 0; 1970-01-01 00:00 UTC is day 25569 at 19:00 the evening before.
    EXPECT_NEAR(SecondsToDateTime(0), 25568.0 + 19.0 / 24.0, 1e-9);
}

} // namespace
