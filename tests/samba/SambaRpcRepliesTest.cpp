// The RPC layer with replies whose lists announce entries they do not carry: the call fails (or
// leaves the part out) instead of reading through a null array. No server is needed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "SambaRpcReplies.h"

namespace {

struct Case {
    const char* name;
    int reply;
    int call;
    std::uint32_t status;
    int entries;
};

constexpr std::uint32_t kMalformed = 53; // a reply that cannot be read is a failed network path

const Case kCases[] = {
    {"GoodGroupMembers", KSMB_REPLY_GOOD, KSMB_CALL_GROUP_MEMBERS, 0, 2},
    {"GoodAliasMembers", KSMB_REPLY_GOOD, KSMB_CALL_ALIAS_MEMBERS, 0, 2},
    {"GoodUserGroups", KSMB_REPLY_GOOD, KSMB_CALL_USER_GROUPS, 0, 2},
    {"GoodUserAliases", KSMB_REPLY_GOOD, KSMB_CALL_USER_ALIASES, 0, 4},
    {"GoodBuiltinAccounts", KSMB_REPLY_GOOD, KSMB_CALL_BUILTIN_ACCOUNTS, 0, 2},
    {"GoodLookupSid", KSMB_REPLY_GOOD, KSMB_CALL_LOOKUP_SID, 0, 1},
    {"NameLookupForGroup", KSMB_REPLY_LOOKUP_NAMES, KSMB_CALL_GROUP_MEMBERS, 2220, 0},
    {"NameLookupForAlias", KSMB_REPLY_LOOKUP_NAMES, KSMB_CALL_ALIAS_MEMBERS, 1376, 0},
    {"NameLookupForUser", KSMB_REPLY_LOOKUP_NAMES, KSMB_CALL_USER_GROUPS, 2221, 0},
    {"GroupMembers", KSMB_REPLY_GROUP_MEMBERS, KSMB_CALL_GROUP_MEMBERS, kMalformed, 0},
    {"RidNames", KSMB_REPLY_RID_NAMES, KSMB_CALL_GROUP_MEMBERS, kMalformed, 0},
    {"AliasMembers", KSMB_REPLY_ALIAS_MEMBERS, KSMB_CALL_ALIAS_MEMBERS, kMalformed, 0},
    {"BuiltinAliasMembers", KSMB_REPLY_ALIAS_MEMBERS, KSMB_CALL_BUILTIN_ACCOUNTS, kMalformed, 0},
    {"UserGroups", KSMB_REPLY_USER_GROUPS, KSMB_CALL_USER_GROUPS, kMalformed, 0},
    {"UserGroupsForAliases", KSMB_REPLY_USER_GROUPS, KSMB_CALL_USER_ALIASES_INDIRECT, kMalformed,
     0},
    {"UserGroupsHugeCount", KSMB_REPLY_USER_GROUPS_HUGE, KSMB_CALL_USER_ALIASES_INDIRECT,
     kMalformed, 0},
    {"UserAliases", KSMB_REPLY_USER_ALIASES, KSMB_CALL_USER_ALIASES, kMalformed, 0},
    {"LsaDomainsLeftOut", KSMB_REPLY_LSA_DOMAINS, KSMB_CALL_LOOKUP_SID, 0, 1},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SambaRpcReplies : public ::testing::TestWithParam<Case> {};

TEST_P(SambaRpcReplies, ListsWithoutTheirArrayAreNotRead) {
    const Case& c = GetParam();
    int entries = -1;
    EXPECT_EQ(ksmb_reply_check(c.reply, c.call, &entries), c.status);
    EXPECT_EQ(entries, c.entries);
}

INSTANTIATE_TEST_SUITE_P(Replies, SambaRpcReplies, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
