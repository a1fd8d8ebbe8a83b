// Global groups nested in global groups, in the sample directory's JSON and its calls.
#include <gtest/gtest.h>

#include "sample/SampleDirectory.h"

using namespace kolmaro;

namespace {

using Names = std::vector<std::string>;

Names GroupNames(const std::vector<AccountName>& groups) {
    Names names;
    for (const AccountName& g : groups) {
        EXPECT_EQ(g.type, SidType::Group) << g.account;
        names.push_back(g.account);
    }
    return names;
}

TEST(SampleNestedGroups, AGroupMayHoldGroupsListedBeforeOrAfterItAndEachOther) {
    SampleDirectory dir = SampleDirectory::FromJson(
        R"({"local_computer": {"domains": ["D"]},
            "domains": [{"name": "D", "controller": "DC", "users": [{"name": "u"}, {"name": "v"}],
              "groups": [{"name": "Top", "members": ["u", "Later", "Earlier"]},
                         {"name": "Earlier", "members": ["v"]},
                         {"name": "Later", "members": ["Top"]}]}]})");
    struct Case {
        std::string group;
        NetStatus status;
        Names users, groups;
    };
    const std::vector<Case> cases = {
        {"Top", 0, {"u"}, {"Later", "Earlier"}},
        {"earlier", 0, {"v"}, {}},
        {"Later", 0, {}, {"Top"}}, // a cycle is the directory's to keep
        {"u", net_status::GroupNotFound, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        Names users = {"stale"};
        std::vector<AccountName> groups = {{"stale", "", SidType::Group}};
        EXPECT_EQ(dir.GroupGetUsers("DC", c.group, 0, users), c.status);
        EXPECT_EQ(dir.GroupGetMemberGroups("DC", c.group, 0, groups), c.status);
        EXPECT_EQ(users, c.users) << "the users alone";
        EXPECT_EQ(GroupNames(groups), c.groups);
    }
    std::vector<AccountName> groups;
    EXPECT_EQ(dir.GroupGetMemberGroups("DC", "Top", 1, groups), net_status::InvalidLevel);
    dir.InjectFault(NetCall::GroupGetMemberGroups, net_status::AccessDenied, {.argument = "Top"});
    EXPECT_EQ(dir.GroupGetMemberGroups("DC", "Top", 0, groups), net_status::AccessDenied);
    EXPECT_EQ(dir.CallCount(NetCall::GroupGetMemberGroups), 6u);
}

TEST(SampleNestedGroups, AGroupNestedTwiceIsRefused) {
    SampleDirectory dir;
    dir.AddDomain("D", "DC");
    dir.AddGroup("D", "A");
    dir.AddGroup("D", "B");
    dir.AddGroupMember("D", "A", "B");
    EXPECT_THROW(dir.AddGroupMember("D", "A", "B"), std::invalid_argument);
    EXPECT_THROW(dir.AddGroupMember("D", "A", "Nobody"), std::invalid_argument);
}

} // namespace
