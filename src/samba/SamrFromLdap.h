#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kolmaro {

// What a Samba or Windows controller's SAMR service computes from an account's directory
// attributes, computed here the same way from the same attributes read over LDAP, so that a
// report read either way shows the same cells.

// The account-control bits (ACB_*) SAMR reports for an account's userAccountControl and its
// msDS-User-Account-Control-Computed: locked out and password expired come from the computed
// attribute alone (a lockout whose duration has passed is no lockout, although lockoutTime stays
// set), everything else from userAccountControl.
std::uint32_t SamrAccountFlags(std::uint32_t userAccountControl, std::uint32_t computed);

// Whether SAMR reports the password as expired: the computed attribute's "password expired"
// (also set when the password must be changed at the next logon).
bool SamrPasswordExpired(std::uint32_t computed);

// The bad-password count SAMR reports: the stored count while the last bad password lies within
// the observation window (`observationWindow` a negative interval, as the domain stores it),
// else 0; times are NTTIME.
std::uint32_t SamrBadPasswordCount(std::uint32_t stored, std::int64_t badPasswordTime,
                                   std::int64_t observationWindow, std::int64_t now);

// Now as NTTIME (100 ns since 1601), to the whole second.
std::int64_t NtTimeNow();

// A group an account's memberOf names: relative id in the account domain or in Builtin, and its
// objectGUID as stored.
struct MemberOfGroup {
    std::uint32_t rid = 0;
    bool builtin = false;
    std::array<std::uint8_t, 16> guid{};
};

// A domain's groups by relative id: name and groupType.
struct DomainGroup {
    std::string name;
    std::uint32_t groupType = 0;
};
using DomainGroups = std::unordered_map<std::uint32_t, DomainGroup>;

// What the records read over LDAP need of their domain besides their own attributes: its groups
// by relative id and by DN, and its lockout observation window.
struct LdapDomainFacts {
    DomainGroups groups, builtin;
    std::unordered_map<std::string, MemberOfGroup> byDn; // case-folded DN -> group
    std::int64_t observationWindow = 0;
    // Adds one group as the LDAP reader gives it (`ctx` an LdapDomainFacts).
    static void Add(void* ctx, const char* name, const char* dn, std::uint32_t rid, int builtin,
                    std::uint32_t groupType, const std::uint8_t* guid);
};

// The global groups SAMR lists for an account: its primary group first, then the global and
// universal security groups of its memberOf in the order of their objectGUID bytes (the order
// the controller's index gives them); groups it cannot name are left out.
std::vector<std::string> SamrGlobalGroups(std::uint32_t primaryGroup,
                                          std::vector<MemberOfGroup> memberOf,
                                          const DomainGroups& domain);

// The local groups SAMR lists for an account's own SID: the account domain's domain-local
// security groups, then Builtin's local groups, each in objectGUID order.
std::vector<std::string> SamrLocalGroups(std::vector<MemberOfGroup> memberOf,
                                         const DomainGroups& domain, const DomainGroups& builtin);

} // namespace kolmaro
