#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/CursorControl.h"
#include "locale/RegionalSettings.h"
#include "netapi/NetApi.h"
#include "settings/ReadProtocol.h"

namespace kolmaro {

// A member of a local group as the report lists it.
struct LocalGroupMember {
    // The account name; for a member the server could not name (the SID of a deleted account,
    // or of a domain the server does not know), its SID text.
    std::string name;
    bool named = true;
    friend bool operator==(const LocalGroupMember&, const LocalGroupMember&) = default;
};

// The program's door to the account database: the routines that list groups and members, fetch
// account records and find a domain's controller, with the state they share. Every failed call
// sets the cursor back to the arrow and raises ENTException with the platform's status.
//
// One object is owned by the main window for the program's whole run; the window writes
// QueryTarget (when the group list is opened) and clears GroupListFilled (when the domain box
// changes).
class DirectoryAccess {
public:
    DirectoryAccess(NetApi& api, CursorControl& cursor) : api_(api), cursor_(cursor) {}

    // The domain (domain mode) or server (server mode) captured when the group list was filled;
    // the server of the server-side calls.
    std::string QueryTarget;
    // The controller of QueryTarget exactly as the lookup returned it; the server of the
    // domain-side calls.
    std::string DCName;
    // True once a group enumeration has completed.
    bool GroupListFilled = false;
    // How a report on a domain reads its members' records.
    ReadProtocol Protocol = ReadProtocol::Auto;

    // The domain's global groups, from DCName. Sets GroupListFilled.
    std::vector<std::string> EnumGlobalGroups();
    // The local groups of QueryTarget. Sets GroupListFilled.
    std::vector<std::string> EnumLocalGroups();
    // The members of a global group, from DCName, without any name that contains a "$".
    std::vector<std::string> GetGlobalGroupMembers(const std::string& group);
    // The members of a global group for a report, as GetGlobalGroupMembers lists them: read over
    // LDAP with their records to follow in bulk (true) when Protocol allows it and the
    // controller offers it to this logon, else as GetGlobalGroupMembers reads them (false).
    bool GetGlobalGroupMembersForReport(const std::string& group,
                                        std::vector<std::string>& members);
    // The listings of a global group and of the groups nested in it for a report that includes
    // them, read over LDAP in bulk (true) where GetGlobalGroupMembersForReport would read there;
    // false, with none, where the groups are to be listed one by one.
    bool GetNestedListingsForReport(const std::string& group, std::vector<GroupListing>& listings);
    // The members of a local group of QueryTarget that are the server's own accounts (for a
    // domain controller: also its domain's users), and those the server could not name, in the
    // server's order. With `domainAccounts`, also gives there, in the server's order, the members
    // that are domain groups (global, universal, domain-local): those of a controller's own
    // domain, which it can list itself, with an empty domain; others with theirs; and the users
    // of other domains (a member server's domain users), with theirs.
    std::vector<LocalGroupMember>
    GetLocalGroupMembers(const std::string& group,
                         std::vector<AccountName>* domainAccounts = nullptr);
    // The account record, from DCName.
    UserInfo3 GetDomainUserInfo(int level, const std::string& user);
    // The account record, from QueryTarget.
    UserInfo3 GetServerUserInfo(int level, const std::string& user);
    // The global groups the user belongs to, from DCName.
    std::vector<std::string> GetUserGlobalGroups(const std::string& user);
    // The local groups on DCName in which the user is a direct member.
    std::vector<std::string> GetUserLocalGroups(const std::string& user);
    // The controller of `domain`, asked of the local computer.
    std::string GetDCName(const std::string& domain);

    NetApi& Api() { return api_; }

    // What a routine does with its call's status: on failure the arrow and ENTException.
    void Check(NetStatus status) {
        if (status != net_status::Success)
            Fail(status);
    }

private:
    [[noreturn]] void Fail(NetStatus status);
    // Makes a bulk read as Protocol allows, `call` getting whether it must not decline; false when
    // it was not made or declined.
    template <class Call> bool ReadInBulk(Call&& call);

    NetApi& api_;
    CursorControl& cursor_;
};

// Platform seconds since 1970-01-01 UTC to the local date-time value, in the process's time zone.
// The platform's 32-bit time fields are unsigned and are passed zero-extended (valid to 2106).
DateTimeValue SecondsToDateTime(std::int64_t seconds);

// The longest domain name the controller lookup takes, in UTF-16 units.
inline constexpr std::size_t MaxDomainNameLength = 255;

} // namespace kolmaro
