#include "directory/DirectoryAccess.h"

#include <algorithm>

#include "base/AsciiCase.h"
#include "base/LocalTime.h"
#include "directory/ENTException.h"

namespace kolmaro {
namespace {

constexpr int kListLevel = 0;
constexpr std::uint32_t kDirectMembershipsOnly = 0;
constexpr std::size_t kMaxComparisonName = 255;

// Length in UTF-16 units of UTF-8 text: one per character, two for characters beyond the BMP.
std::size_t Utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

// Cuts UTF-8 text after `count` characters (never inside a character).
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

// Computer and trust accounts carry a "$"; the report is about people.
void WithoutMachineAccounts(std::vector<std::string>& users) {
    std::erase_if(users,
                  [](const std::string& name) { return name.find('$') != std::string::npos; });
}

} // namespace

void DirectoryAccess::Fail(NetStatus status) {
    cursor_.SetArrow();
    throw ENTException(status);
}

std::vector<std::string> DirectoryAccess::EnumGlobalGroups() {
    std::vector<std::string> groups;
    Check(api_.GroupEnum(DCName, kListLevel, groups));
    GroupListFilled = true;
    return groups;
}

std::vector<std::string> DirectoryAccess::EnumLocalGroups() {
    std::vector<std::string> groups;
    Check(api_.LocalGroupEnum(QueryTarget, kListLevel, groups));
    GroupListFilled = true;
    return groups;
}

std::vector<std::string> DirectoryAccess::GetGlobalGroupMembers(const std::string& group) {
    std::vector<std::string> users;
    Check(api_.GroupGetUsers(DCName, group, kListLevel, users));
    WithoutMachineAccounts(users);
    return users;
}

template <class Call> bool DirectoryAccess::ReadInBulk(Call&& call) {
    if (Protocol == ReadProtocol::Samr)
        return false;
    const NetStatus st = call(Protocol == ReadProtocol::Ldap);
    if (st == net_status::NotSupported && Protocol != ReadProtocol::Ldap)
        return false;
    Check(st);
    return true;
}

bool DirectoryAccess::GetGlobalGroupMembersForReport(const std::string& group,
                                                     std::vector<std::string>& members) {
    members.clear();
    if (ReadInBulk([&](bool required) {
            return api_.GroupGetUsersInBulk(DCName, group, required, members);
        })) {
        WithoutMachineAccounts(members);
        return true;
    }
    members = GetGlobalGroupMembers(group);
    return false;
}

bool DirectoryAccess::GetNestedListingsForReport(const std::string& group,
                                                 std::vector<GroupListing>& listings) {
    const bool read = ReadInBulk([&](bool required) {
        return api_.GroupGetNestedInBulk(DCName, group, required, listings);
    });
    if (!read)
        listings.clear();
    return read;
}

std::vector<LocalGroupMember>
DirectoryAccess::GetLocalGroupMembers(const std::string& group,
                                      std::vector<AccountName>* domainAccounts) {
    // With "\\SERVER" the names are resolved on that server and its own accounts carry its name
    // as their domain; with a bare name they are resolved here, where only accounts without a
    // domain qualify.
    std::string comparisonName;
    if (QueryTarget.size() >= 2 && QueryTarget[0] == '\\' && QueryTarget[1] == '\\')
        comparisonName = FirstCharacters(QueryTarget.substr(2), kMaxComparisonName);

    std::vector<Sid> sids;
    Check(api_.LocalGroupGetMembers(QueryTarget, group, kListLevel, sids));

    // A controller has no accounts of its own: its users are its domain's.
    PrimaryDomainInfo role;
    Check(api_.GetPrimaryDomainInfo(QueryTarget, role));
    const std::string controllerDomain =
        IsDomainController(role.role) ? role.domainNameFlat : std::string();
    // Its computer accounts are left out, as in a domain group's listing.
    const auto isPerson = [](const AccountName& name) {
        return name.type == SidType::User && name.account.find('$') == std::string::npos;
    };
    const auto isDomainUser = [&](const AccountName& name) {
        return !controllerDomain.empty() && isPerson(name) &&
               EqualsIgnoringAsciiCase(name.domain, controllerDomain);
    };

    const std::string wantedDomain = AsciiUpper(comparisonName);
    std::vector<LocalGroupMember> members;
    for (const Sid& sid : sids) {
        AccountName name;
        const NetStatus status = api_.LookupAccountSid(comparisonName, sid, name);
        // Groups keep the SIDs of deleted accounts; an audit wants to see them, not lose the
        // whole listing over them.
        if (status == net_status::NoneMapped) {
            members.push_back({sid.text, false});
            continue;
        }
        Check(status);
        if (name.domain == wantedDomain || isDomainUser(name))
            members.push_back({std::move(name.account), true});
        else if (domainAccounts && (name.type == SidType::Group || name.type == SidType::Alias)) {
            if (!controllerDomain.empty() && EqualsIgnoringAsciiCase(name.domain, controllerDomain))
                name.domain.clear();
            domainAccounts->push_back(std::move(name));
        } else if (domainAccounts && isPerson(name) && !name.domain.empty())
            domainAccounts->push_back(std::move(name));
    }
    return members;
}

UserInfo3 DirectoryAccess::GetDomainUserInfo(int level, const std::string& user) {
    UserInfo3 info;
    Check(api_.UserGetInfo(DCName, user, level, info));
    return info;
}

UserInfo3 DirectoryAccess::GetServerUserInfo(int level, const std::string& user) {
    UserInfo3 info;
    Check(api_.UserGetInfo(QueryTarget, user, level, info));
    return info;
}

std::vector<std::string> DirectoryAccess::GetUserGlobalGroups(const std::string& user) {
    std::vector<std::string> groups;
    Check(api_.UserGetGroups(DCName, user, kListLevel, groups));
    return groups;
}

std::vector<std::string> DirectoryAccess::GetUserLocalGroups(const std::string& user) {
    std::vector<std::string> groups;
    Check(api_.UserGetLocalGroups(DCName, user, kListLevel, kDirectMembershipsOnly, groups));
    return groups;
}

std::string DirectoryAccess::GetDCName(const std::string& domain) {
    // The platform takes at most 255 characters; a longer name cannot be a domain, and cutting
    // it would ask for some other domain.
    if (Utf16Length(domain) > MaxDomainNameLength)
        Fail(net_status::InvalidParameter);
    std::string dcName;
    Check(api_.GetDCName(std::string(), domain, dcName));
    return dcName;
}

DateTimeValue SecondsToDateTime(std::int64_t seconds) {
    return EncodeDateTime(ToLocalCivilTime(seconds));
}

} // namespace kolmaro
