// The built-in sample domain is what people try the program on and what many tests report on;
// these checks keep it holding every kind of account the report tells apart.
#include "base/LocalTime.h"
#include "sample/SampleDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace kolmaro;
using Names = std::vector<std::string>;

namespace {

bool NonAscii(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
}

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

class BuiltInSample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(dir.GetDCName("", "CORP", dc), 0) << "the local computer finds CORP's controller";
        ASSERT_EQ(dc, "\\\\DC1");
        ASSERT_EQ(dir.GroupEnum(dc, 0, groups), 0);
        // Every member of every global group, each record once.
        std::set<std::string> seen;
        for (const std::string& g : groups) {
            Names members;
            ASSERT_EQ(dir.GroupGetUsers(dc, g, 0, members), 0) << g;
            for (const std::string& m : members) {
                if (!seen.insert(m).second)
                    continue;
                UserInfo3 u;
                ASSERT_EQ(dir.UserGetInfo(dc, m, 3, u), 0) << m;
                users.push_back(u);
            }
        }
    }

    SampleDirectory dir = SampleDirectory::BuiltIn();
    std::string dc;
    Names groups;
    std::vector<UserInfo3> users;
};

} // namespace

TEST_F(BuiltInSample, StaffShowsEveryCaseOfTheReport) {
    Names staff;
    ASSERT_EQ(dir.GroupGetUsers(dc, "Staff", 0, staff), 0);
    const auto people = std::count_if(staff.begin(), staff.end(), [](const std::string& n) {
        return n.find('$') == std::string::npos;
    });
    EXPECT_GE(people, 40);
    EXPECT_TRUE(std::any_of(staff.begin(), staff.end(), [](const std::string& n) {
        return n.ends_with('$');
    })) << "a computer account among the members";
    EXPECT_TRUE(std::any_of(staff.begin(), staff.end(), [](const std::string& n) {
        return n.find('$') != std::string::npos && !n.ends_with('$');
    })) << "a dollar sign inside a name";

    std::vector<UserInfo3> members;
    for (const std::string& n : staff) {
        UserInfo3 u;
        ASSERT_EQ(dir.UserGetInfo(dc, n, 3, u), 0) << n;
        members.push_back(u);
    }
    auto any = [&](auto pred) { return std::any_of(members.begin(), members.end(), pred); };
    constexpr std::uint32_t day = 86400;

    EXPECT_TRUE(any([](const UserInfo3& u) { return (u.flags & UF_LOCKOUT) != 0; }));
    EXPECT_TRUE(any([](const UserInfo3& u) { return (u.flags & UF_ACCOUNTDISABLE) != 0; }));
    EXPECT_TRUE(
        any([](const UserInfo3& u) { return (u.flags & (UF_LOCKOUT | UF_ACCOUNTDISABLE)) == 0; }));
    for (std::uint32_t bad = 0; bad <= 5; ++bad)
        EXPECT_TRUE(any([&](const UserInfo3& u) { return u.bad_pw_count == bad; })) << bad;
    for (std::uint32_t priv = 0; priv <= 3; ++priv)
        EXPECT_TRUE(any([&](const UserInfo3& u) { return u.priv == priv; })) << priv;

    EXPECT_TRUE(any([&](const UserInfo3& u) { return u.password_age < day; })) << "set today";
    EXPECT_TRUE(any([&](const UserInfo3& u) { return u.password_age == 30 * day + 23 * 3600; }));
    EXPECT_TRUE(any([&](const UserInfo3& u) { return u.password_age == 31 * day; }));
    EXPECT_TRUE(any([&](const UserInfo3& u) { return u.password_age > 3 * 365 * day; }));
    EXPECT_TRUE(any([](const UserInfo3& u) { return u.password_expired == 1; }));

    EXPECT_TRUE(any([](const UserInfo3& u) { return u.last_logon == 0; })) << "never logged on";
    EXPECT_TRUE(any([](const UserInfo3& u) {
        const CivilTime t = ToLocalCivilTime(u.last_logon);
        return u.last_logon != 0 && t.hour == 0 && t.minute == 0 && t.second == 0;
    })) << "logged on at local midnight";
    EXPECT_TRUE(any([](const UserInfo3& u) { return u.last_logoff != 0; }));
    EXPECT_TRUE(any([](const UserInfo3& u) { return u.acct_expires == TIMEQ_FOREVER; }));
    EXPECT_TRUE(any([](const UserInfo3& u) {
        return u.acct_expires != TIMEQ_FOREVER && u.acct_expires != 0;
    })) << "an account that expires";
    EXPECT_TRUE(any([](const UserInfo3& u) { return u.acct_expires == 0; }));

    auto anyText = [&](auto pred) {
        return any([&](const UserInfo3& u) {
            return pred(u.full_name) || pred(u.comment) || pred(u.usr_comment);
        });
    };
    EXPECT_TRUE(anyText([](const std::string& s) { return NonAscii(s); }));
    for (const char* part : {",", "\"", "<", "&", "</B>", "\n", "\r\n"})
        EXPECT_TRUE(anyText([&](const std::string& s) { return Contains(s, part); }))
            << "a text with " << part;
    for (const char* name : {"Jürgen Müller", "Zoë Martin", "Łukasz Nowak"})
        EXPECT_TRUE(any([&](const UserInfo3& u) { return u.full_name == name; })) << name;
    EXPECT_TRUE(any([](const UserInfo3& u) {
        return !u.home_dir.empty() && !u.home_dir_drive.empty() && !u.profile.empty() &&
               !u.script_path.empty();
    }));
}

TEST_F(BuiltInSample, GroupsCoverEmptySingleAndOverlappingMemberships) {
    bool empty = false, single = false;
    for (const std::string& g : groups) {
        Names members;
        ASSERT_EQ(dir.GroupGetUsers(dc, g, 0, members), 0);
        empty = empty || members.empty();
        single = single || members.size() == 1;
    }
    EXPECT_TRUE(empty) << "an empty global group";
    EXPECT_TRUE(single) << "a global group of one member";
    EXPECT_GE(groups.size(), 5u);

    std::size_t most = 0;
    for (const UserInfo3& u : users) {
        Names of;
        ASSERT_EQ(dir.UserGetGroups(dc, u.name, 0, of), 0);
        most = std::max(most, of.size());
    }
    EXPECT_GE(most, 3u) << "a user in several groups";
    Names none;
    ASSERT_EQ(dir.UserGetGroups(dc, "old.account", 0, none), 0);
    EXPECT_TRUE(none.empty()) << "a user in no group";

    // Domain-local groups on the controller, some users directly in them and some not.
    Names locals;
    ASSERT_EQ(dir.LocalGroupEnum(dc, 0, locals), 0);
    EXPECT_GE(locals.size(), 3u);
    bool in = false, out = false;
    for (const UserInfo3& u : users) {
        Names of;
        ASSERT_EQ(dir.UserGetLocalGroups(dc, u.name, 0, 0, of), 0);
        (of.empty() ? out : in) = true;
    }
    EXPECT_TRUE(in && out);
}

TEST_F(BuiltInSample, FileServerGroupsMixOwnForeignAndUnresolvableMembers) {
    Names locals;
    ASSERT_EQ(dir.LocalGroupEnum("\\\\FS1", 0, locals), 0);
    std::set<std::string> domains;
    bool unresolvable = false, emptyGroup = false;
    for (const std::string& g : locals) {
        std::vector<Sid> sids;
        ASSERT_EQ(dir.LocalGroupGetMembers("\\\\FS1", g, 0, sids), 0) << g;
        emptyGroup = emptyGroup || sids.empty();
        bool failed = false;
        for (const Sid& sid : sids) {
            AccountName name;
            const NetStatus st = dir.LookupAccountSid("FS1", sid, name);
            if (st == net_status::NoneMapped)
                failed = true;
            else if (st == 0)
                domains.insert(name.domain);
        }
        if (failed) {
            unresolvable = true;
            EXPECT_GE(sids.size(), 2u) << g << ": its resolvable members are dropped with it";
        }
    }
    EXPECT_TRUE(domains.contains("FS1"));
    EXPECT_TRUE(domains.contains("CORP"));
    EXPECT_TRUE(domains.contains("")) << "Everyone";
    EXPECT_TRUE(domains.contains("NT AUTHORITY"));
    EXPECT_TRUE(unresolvable);
    EXPECT_TRUE(emptyGroup);
}
