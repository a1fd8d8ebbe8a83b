// What SAMR computes from an account's directory attributes, computed from the same attributes
// read over LDAP.
#include <gtest/gtest.h>

#include "samba/SamrFromLdap.h"

namespace kolmaro {
namespace {

TEST(SamrFromLdap, AccountFlagsTakeLockoutAndExpiryFromTheComputedAttributeOnly) {
    struct Case {
        const char* name;
        std::uint32_t uac, computed, acb;
    };
    const Case cases[] = {
        {"normal", 0x200, 0, 0x10},
        {"disabled", 0x202, 0, 0x11},
        {"never expires, no password needed", 0x10220, 0, 0x214},
        {"locked now", 0x200, 0x10, 0x410},
        // A lockout left in the stored bits but over by now is no lockout.
        {"lockout over", 0x210, 0, 0x10},
        {"password expired", 0x200, 0x800000, 0x20010},
        {"stored expiry without the computed one", 0x800200, 0, 0x10},
        {"workstation trust, trusted for delegation", 0x81000, 0, 0x2080},
        {"MNS logon, smart card, no preauthentication", 0x460200, 0, 0x11030},
        {"partial secrets, AES keys", 0x0C000200, 0, 0x300010},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamrAccountFlags(c.uac, c.computed), c.acb) << c.name;
    EXPECT_TRUE(SamrPasswordExpired(0x800000));
    EXPECT_FALSE(SamrPasswordExpired(0x10));
}

TEST(SamrFromLdap, BadPasswordsCountOnlyWithinTheObservationWindow) {
    constexpr std::int64_t second = 10'000'000, now = 134'000'000'000'000'000;
    constexpr std::int64_t window = -30 * 60 * second; // 30 minutes, stored negative
    struct Case {
        const char* name;
        std::int64_t badPasswordTime;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"a minute ago", now - 60 * second, 3},
        {"exactly the window ago", now + window, 3},
        {"a second beyond the window", now + window - second, 0},
        {"never", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamrBadPasswordCount(3, c.badPasswordTime, window, now), c.expected) << c.name;
}

MemberOfGroup Ref(std::uint32_t rid, std::uint8_t guidFirstByte, bool builtin = false) {
    MemberOfGroup g;
    g.rid = rid;
    g.builtin = builtin;
    g.guid[0] = guidFirstByte;
    return g;
}

TEST(SamrFromLdap, GroupListsAreSamrsInGuidOrderWithThePrimaryGroupFirst) {
    const DomainGroups domain = {
        {513, {"Domain Users", 0x80000002}}, {1101, {"Global", 0x80000002}},
        {1102, {"Universal", 0x80000008}},   {1103, {"Distribution", 0x00000002}},
        {1104, {"DomainLocal", 0x80000004}}, {1105, {"Second global", 0x80000002}},
    };
    const DomainGroups builtin = {{544, {"Administrators", 0x80000005}},
                                  {555, {"Remote Desktop Users", 0x80000005}}};
    // In memberOf's order, which is not the GUIDs'.
    const std::vector<MemberOfGroup> memberOf = {
        Ref(1105, 0x90),      Ref(1101, 0x40), Ref(1103, 0x10),      Ref(1104, 0x70),
        Ref(555, 0x20, true), Ref(1102, 0x50), Ref(544, 0x80, true), Ref(2000, 0x05)};
    EXPECT_EQ(SamrGlobalGroups(513, memberOf, domain),
              (std::vector<std::string>{"Domain Users", "Global", "Universal", "Second global"}));
    // A primary group that is also named in memberOf appears twice, as SAMR lists it.
    EXPECT_EQ(SamrGlobalGroups(1101, {Ref(1101, 0x40)}, domain),
              (std::vector<std::string>{"Global", "Global"}));
    EXPECT_EQ(SamrGlobalGroups(9999, {}, domain), std::vector<std::string>{});
    EXPECT_EQ(SamrLocalGroups(memberOf, domain, builtin),
              (std::vector<std::string>{"DomainLocal", "Remote Desktop Users", "Administrators"}));
    // A builtin relative id is Builtin's, not the account domain's.
    EXPECT_EQ(SamrLocalGroups({Ref(1104, 1, true)}, domain, builtin), std::vector<std::string>{});
}

} // namespace
} // namespace kolmaro
