// The RPC layer with replies whose lists announce entries they do not carry: the call fails (or
// leaves the part out) instead of reading through a null array. No server is needed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

// What a member's calls send when the group columns follow its record: the user's handle serves
// again on the connection that keeps it, and names looked up once are not asked for again until
// the next member listing (per domain: a relative id names another group in Builtin); the entries
// handed on stay what the server named.
struct Sequence {
    const char* name;
    std::vector<int> calls;
    std::uint32_t keptRid;
    const char* sent;
};

#define GROUPS "= name513 513 1\n= name1100 1100 1\n"
#define ALIASES "= name1100 1100 1\n= name1200 1200 1\n"

const Sequence kSequences[] = {
    {"RecordThenGroups",
     {KSMB_CALL_USER_INFO, KSMB_CALL_USER_GROUPS},
     0,
     "A samr_OpenUser\nA samr_QueryUserInfo\n= record\n"
     "A samr_GetGroupsForUser\nA samr_LookupRids 513 1100\n" GROUPS},
    {"GroupsOnTheConnectionKeepingTheUser",
     {KSMB_CALL_USER_GROUPS},
     1001,
     "B samr_GetGroupsForUser\nB samr_LookupRids 513 1100\n" GROUPS},
    {"AnotherUsersHandleIsNoReason",
     {KSMB_CALL_USER_GROUPS},
     1002,
     "A samr_OpenUser\nA samr_GetGroupsForUser\nA samr_LookupRids 513 1100\n" GROUPS},
    {"GroupNamesAskedOnce",
     {KSMB_CALL_USER_GROUPS, KSMB_CALL_USER_GROUPS},
     0,
     "A samr_OpenUser\nA samr_GetGroupsForUser\nA samr_LookupRids 513 1100\n" GROUPS
     "A samr_GetGroupsForUser\n" GROUPS},
    {"AMemberListingAsksAgain",
     {KSMB_CALL_USER_GROUPS, KSMB_CALL_FORGET_NAMES, KSMB_CALL_USER_GROUPS},
     0,
     "A samr_OpenUser\nA samr_GetGroupsForUser\nA samr_LookupRids 513 1100\n" GROUPS
     "forget\nA samr_GetGroupsForUser\nA samr_LookupRids 513 1100\n" GROUPS},
    {"OnlyUnknownIdsOfTheDomainAsked",
     {KSMB_CALL_USER_GROUPS, KSMB_CALL_USER_ALIASES, KSMB_CALL_USER_ALIASES},
     0,
     "A samr_OpenUser\nA samr_GetGroupsForUser\nA samr_LookupRids 513 1100\n" GROUPS
     "A samr_GetAliasMembership\nA samr_LookupRids 1200\n" ALIASES
     "A samr_GetAliasMembership\nA samr_LookupRids 1100 1200\n" ALIASES
     "A samr_GetAliasMembership\n" ALIASES "A samr_GetAliasMembership\n" ALIASES},
};

#undef GROUPS
#undef ALIASES

void PrintTo(const Sequence& q, std::ostream* os) {
    *os << q.name;
}

class SambaRpcSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(SambaRpcSequences, GroupColumnsAskOnlyWhatIsNotKnown) {
    const Sequence& q = GetParam();
    EXPECT_EQ(ksmb_reply_sequence(q.calls.data(), static_cast<int>(q.calls.size()), q.keptRid),
              std::string(q.sent));
}

INSTANTIATE_TEST_SUITE_P(Sequences, SambaRpcSequences, ::testing::ValuesIn(kSequences),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
