#pragma once
// The network-management calls the program makes, one method per call, each returning the
// platform's status code (0 = success) and its result. Two backends implement it: the real one
// over Samba, and the in-memory sample directory.
//
// Results come back as owned C++ values: a backend copies what the platform gave it and frees
// the platform's buffer before it returns, so callers never see a platform buffer.
// Texts are UTF-8, which is this program's 8-bit text on Linux; they reach the backend exactly as
// the caller wrote them (no trimming, no case change).

#include <cstdint>
#include <string>
#include <vector>

#include "netapi/DomainController.h"

namespace kolmaro {

using NetStatus = std::int32_t;

// Status codes the program and its backends name. The values are the platform's own.
namespace net_status {
inline constexpr NetStatus Success = 0;
inline constexpr NetStatus FileNotFound = 2;
inline constexpr NetStatus AccessDenied = 5;
inline constexpr NetStatus NotEnoughMemory = 8;
inline constexpr NetStatus NotSupported = 50;
inline constexpr NetStatus BadNetPath = 53;
inline constexpr NetStatus InvalidParameter = 87;
inline constexpr NetStatus InvalidLevel = 124;
inline constexpr NetStatus Cancelled = 1223; // the user chose not to go on
inline constexpr NetStatus NoSuchUserAccount = 1317;
inline constexpr NetStatus LogonFailure = 1326;
inline constexpr NetStatus NoneMapped = 1332;
inline constexpr NetStatus NoSuchDomain = 1355;
inline constexpr NetStatus NoSuchAlias = 1376; // local group not found
inline constexpr NetStatus GroupNotFound = 2220;
inline constexpr NetStatus UserNotFound = 2221;
inline constexpr NetStatus InvalidComputer = 2351;
inline constexpr NetStatus DCNotFound = 2453;
} // namespace net_status

// USER_INFO_3 flag bits the report reads.
inline constexpr std::uint32_t UF_ACCOUNTDISABLE = 0x0002;
inline constexpr std::uint32_t UF_LOCKOUT = 0x0010;

// "Never expires" / "never" as the platform writes it in account-expiry and logoff fields.
inline constexpr std::uint32_t TIMEQ_FOREVER = 0xFFFFFFFFu;

// The platform's USER_INFO_3 record: the fields the report reads, with the platform's types.
// Times are seconds since 1970-01-01 UTC as unsigned 32-bit fields; password_age is seconds.
struct UserInfo3 {
    std::string name;
    std::uint32_t password_age = 0;
    std::uint32_t priv = 0;
    std::string home_dir;
    std::string comment;
    std::uint32_t flags = 0;
    std::string script_path;
    std::string full_name;
    std::string usr_comment;
    std::uint32_t last_logon = 0;
    std::uint32_t last_logoff = 0;
    std::uint32_t acct_expires = TIMEQ_FOREVER;
    std::uint32_t bad_pw_count = 0;
    std::uint32_t num_logons = 0;
    std::string profile;
    std::string home_dir_drive;
    std::uint32_t password_expired = 0;
    std::uint32_t user_id = 0;
    std::uint32_t primary_group_id = 0;
};

// A security identifier in its string form ("S-1-5-21-…-1001").
struct Sid {
    std::string text;
    friend bool operator==(const Sid&, const Sid&) = default;
};

enum class SidType {
    User = 1,
    Group,
    Domain,
    Alias,
    WellKnownGroup,
    DeletedAccount,
    Invalid,
    Unknown,
    Computer
};

struct AccountName {
    std::string account;
    std::string domain;
    SidType type = SidType::Unknown;
};

// The roles DsRoleGetPrimaryDomainInformation tells apart.
enum class MachineRole {
    StandaloneWorkstation,
    MemberWorkstation,
    StandaloneServer,
    MemberServer,
    BackupDomainController,
    PrimaryDomainController
};

// Whether the machine keeps a domain's accounts (and so has none of its own).
inline bool IsDomainController(MachineRole role) {
    return role == MachineRole::BackupDomainController ||
           role == MachineRole::PrimaryDomainController;
}

// The platform's DSROLE_PRIMARY_DOMAIN_INFO_BASIC: the fields the program reads.
struct PrimaryDomainInfo {
    MachineRole role = MachineRole::StandaloneWorkstation;
    std::string domainNameFlat; // the NetBIOS name of its domain or workgroup
};

// One member's account record with its group lists, as a bulk read gives them.
struct UserRecord {
    NetStatus status = net_status::Success; // what UserGetInfo would answer for the member
    UserInfo3 info;
    bool groupsRead = false; // whether the lists below were read
    std::vector<std::string> globalGroups, localGroups;
};

// A global group's listing as a bulk read of its nesting gives it.
struct GroupListing {
    std::string name;                // its account name
    std::vector<std::string> users;  // as GroupGetUsers lists them
    std::vector<AccountName> groups; // as GroupGetMemberGroups lists them
};

// The calls. `server` is the server argument exactly as the caller holds it; an empty server
// addresses the local computer. Lists arrive whole (no paging, no length limit).
class NetApi {
public:
    virtual ~NetApi() = default;

    // NetGroupEnum, level 0: the global groups of the domain that `server` controls.
    virtual NetStatus GroupEnum(const std::string& server, int level,
                                std::vector<std::string>& groups) = 0;
    // NetLocalGroupEnum, level 0: the local groups of `server`.
    virtual NetStatus LocalGroupEnum(const std::string& server, int level,
                                     std::vector<std::string>& groups) = 0;
    // NetGroupGetUsers, level 0: the direct members of global group `group`.
    virtual NetStatus GroupGetUsers(const std::string& server, const std::string& group, int level,
                                    std::vector<std::string>& users) = 0;
    // The direct members of global group `group` that are groups themselves, by name: type Group
    // for a global or universal group, Alias for a domain-local one. Level 0 only.
    virtual NetStatus GroupGetMemberGroups(const std::string& server, const std::string& group,
                                           int level, std::vector<AccountName>& groups) = 0;
    // NetLocalGroupGetMembers, level 0: the SIDs of the direct members of local group `group`.
    virtual NetStatus LocalGroupGetMembers(const std::string& server, const std::string& group,
                                           int level, std::vector<Sid>& members) = 0;
    // NetUserGetInfo, level 3.
    virtual NetStatus UserGetInfo(const std::string& server, const std::string& user, int level,
                                  UserInfo3& info) = 0;
    // NetUserGetGroups, level 0: the global groups `user` belongs to.
    virtual NetStatus UserGetGroups(const std::string& server, const std::string& user, int level,
                                    std::vector<std::string>& groups) = 0;
    // NetUserGetLocalGroups, level 0; flags 0 asks for direct memberships only.
    virtual NetStatus UserGetLocalGroups(const std::string& server, const std::string& user,
                                         int level, std::uint32_t flags,
                                         std::vector<std::string>& groups) = 0;
    // NetGetDCName: the controller of `domain`, as the platform writes it (for example "\\DC1").
    virtual NetStatus GetDCName(const std::string& server, const std::string& domain,
                                std::string& dcName) = 0;
    // LookupAccountSid on `systemName` (empty: the local computer). Answers 0 or the last-error
    // code.
    virtual NetStatus LookupAccountSid(const std::string& systemName, const Sid& sid,
                                       AccountName& name) = 0;
    // DsRoleGetPrimaryDomainInformation, basic level: the role of `server` and its domain.
    virtual NetStatus GetPrimaryDomainInfo(const std::string& server, PrimaryDomainInfo& info) = 0;
    // After a GroupGetUsers that succeeded: 0 when its list holds every member, else why the
    // accounts that are members through their primary group could not be read (the list then
    // holds the explicit members, and may lack some or all of those others).
    virtual NetStatus PrimaryGroupStatus() const { return net_status::Success; }
    // The controllers of the domain that `server` controls, as its directory lists them, in no
    // particular order. A backend or server without such a list answers 50 (not supported).
    virtual NetStatus GetDomainControllers(const std::string& server,
                                           std::vector<DomainController>& controllers) {
        (void)server;
        controllers.clear();
        return net_status::NotSupported;
    }

    // Bulk reads, for a report on a domain: backends without them answer NotSupported.
    //
    // The members of global group `group`, as GroupGetUsers lists them, read from the directory
    // service of the controller `server` so that their records can follow in bulk. NotSupported
    // when the controller offers no directory service, or (unless `required`) refuses the logon
    // for it.
    virtual NetStatus GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                          bool required, std::vector<std::string>& users) {
        (void)server, (void)group, (void)required;
        users.clear();
        return net_status::NotSupported;
    }
    // The records of `users` (members as GroupGetUsersInBulk listed them), one for each in their
    // order, as UserGetInfo at level 3 gives them; with `groups`, their lists as UserGetGroups and
    // UserGetLocalGroups (flags 0) give them. A failure of the read as a whole is the answer; a
    // member's own failure is its record's status.
    virtual NetStatus UserGetInfoInBulk(const std::string& server,
                                        const std::vector<std::string>& users, bool groups,
                                        std::vector<UserRecord>& records) {
        (void)server, (void)users, (void)groups;
        records.clear();
        return net_status::NotSupported;
    }
    // The listings of global group `group` (first) and of every global group nested in it at any
    // depth, in no particular order after the first, read as GroupGetUsersInBulk reads (the same
    // `required`, the same NotSupported), so that the members' records can follow in bulk.
    virtual NetStatus GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                           bool required, std::vector<GroupListing>& listings) {
        (void)server, (void)group, (void)required;
        listings.clear();
        return net_status::NotSupported;
    }

    // What controller `server` keeps of its own for `users` (members another controller listed
    // in bulk), one record for each in their order, read in one go: in `info` only last_logon,
    // last_logoff, num_logons, bad_pw_count and the UF_LOCKOUT bit of flags, as UserGetInfo at
    // level 3 gives them there. Fails and answers NotSupported as UserGetInfoInBulk does.
    virtual NetStatus UserGetControllerFieldsInBulk(const std::string& server,
                                                    const std::vector<std::string>& users,
                                                    std::vector<UserRecord>& records) {
        (void)server, (void)users;
        records.clear();
        return net_status::NotSupported;
    }
};

} // namespace kolmaro
