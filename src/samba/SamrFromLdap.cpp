#include "samba/SamrFromLdap.h"

#include <algorithm>
#include <ctime>

namespace kolmaro {
namespace {

// userAccountControl bits (UF_*) and the SAMR bits (ACB_*) the controller maps them to.
struct UfAcb {
    std::uint32_t uf, acb;
};
constexpr UfAcb kUfToAcb[] = {
    {0x00000002, 0x00000001}, // disabled
    {0x00000008, 0x00000002}, // home directory required
    {0x00000020, 0x00000004}, // password not required
    {0x00000100, 0x00000008}, // temporary duplicate account
    {0x00000200, 0x00000010}, // normal account
    {0x00020000, 0x00000020}, // MNS logon account
    {0x00000800, 0x00000040}, // interdomain trust
    {0x00001000, 0x00000080}, // workstation trust
    {0x00002000, 0x00000100}, // server trust
    {0x00010000, 0x00000200}, // password never expires
    {0x00000010, 0x00000400}, // locked out
    {0x00000080, 0x00000800}, // encrypted text password allowed
    {0x00040000, 0x00001000}, // smart card required
    {0x00080000, 0x00002000}, // trusted for delegation
    {0x00100000, 0x00004000}, // not delegated
    {0x00200000, 0x00008000}, // DES keys only
    {0x00400000, 0x00010000}, // no Kerberos pre-authentication
    {0x00800000, 0x00020000}, // password expired
    {0x01000000, 0x00040000}, // trusted to authenticate for delegation
    {0x02000000, 0x00080000}, // no authorisation data required
    {0x04000000, 0x00100000}, // partial secrets account
    {0x08000000, 0x00200000}, // AES keys
};
constexpr std::uint32_t kUfLockout = 0x00000010, kUfPasswordExpired = 0x00800000;
constexpr std::uint32_t kComputedOnly = kUfLockout | kUfPasswordExpired;

constexpr std::uint32_t kGlobalSecurityGroup = 0x80000002, kUniversalSecurityGroup = 0x80000008;
constexpr std::uint32_t kDomainLocalSecurityGroup = 0x80000004;
constexpr std::uint32_t kBuiltinLocalGroup = 0x80000005;

constexpr std::int64_t kNtTicksPerSecond = 10'000'000;
constexpr std::int64_t kNtSecondsBefore1970 = 11'644'473'600;

void SortByGuid(std::vector<MemberOfGroup>& groups) {
    std::stable_sort(
        groups.begin(), groups.end(),
        [](const MemberOfGroup& a, const MemberOfGroup& b) { return a.guid < b.guid; });
}

// The names of the groups of `memberOf` from one domain whose groupType is one of `types`.
void AppendNamed(const std::vector<MemberOfGroup>& memberOf, bool builtin,
                 const DomainGroups& names, std::initializer_list<std::uint32_t> types,
                 std::vector<std::string>& out) {
    for (const MemberOfGroup& g : memberOf) {
        if (g.builtin != builtin)
            continue;
        const auto it = names.find(g.rid);
        if (it != names.end() &&
            std::find(types.begin(), types.end(), it->second.groupType) != types.end())
            out.push_back(it->second.name);
    }
}

} // namespace

std::uint32_t SamrAccountFlags(std::uint32_t userAccountControl, std::uint32_t computed) {
    const std::uint32_t uf = (userAccountControl & ~kComputedOnly) | (computed & kComputedOnly);
    std::uint32_t acb = 0;
    for (const UfAcb& m : kUfToAcb)
        if ((uf & m.uf) != 0)
            acb |= m.acb;
    return acb;
}

bool SamrPasswordExpired(std::uint32_t computed) {
    return (computed & kUfPasswordExpired) != 0;
}

std::uint32_t SamrBadPasswordCount(std::uint32_t stored, std::int64_t badPasswordTime,
                                   std::int64_t observationWindow, std::int64_t now) {
    // The window is stored negative: the count holds until badPasswordTime + |window|.
    return badPasswordTime - observationWindow >= now ? stored : 0;
}

std::int64_t NtTimeNow() {
    return (static_cast<std::int64_t>(std::time(nullptr)) + kNtSecondsBefore1970) *
           kNtTicksPerSecond;
}

std::vector<std::string> SamrGlobalGroups(std::uint32_t primaryGroup,
                                          std::vector<MemberOfGroup> memberOf,
                                          const DomainGroups& domain) {
    std::vector<std::string> names;
    if (const auto it = domain.find(primaryGroup); it != domain.end())
        names.push_back(it->second.name);
    SortByGuid(memberOf);
    AppendNamed(memberOf, false, domain, {kGlobalSecurityGroup, kUniversalSecurityGroup}, names);
    return names;
}

std::vector<std::string> SamrLocalGroups(std::vector<MemberOfGroup> memberOf,
                                         const DomainGroups& domain, const DomainGroups& builtin) {
    std::vector<std::string> names;
    SortByGuid(memberOf);
    AppendNamed(memberOf, false, domain, {kDomainLocalSecurityGroup}, names);
    AppendNamed(memberOf, true, builtin, {kBuiltinLocalGroup}, names);
    return names;
}

void LdapDomainFacts::Add(void* ctx, const char* name, const char* dn, std::uint32_t rid,
                          int builtin, std::uint32_t groupType, const std::uint8_t* guid) {
    auto* domain = static_cast<LdapDomainFacts*>(ctx);
    (builtin != 0 ? domain->builtin : domain->groups)[rid] = DomainGroup{name, groupType};
    MemberOfGroup& g = domain->byDn[dn];
    g.rid = rid;
    g.builtin = builtin != 0;
    std::copy(guid, guid + g.guid.size(), g.guid.begin());
}

} // namespace kolmaro
