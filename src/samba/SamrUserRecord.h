#pragma once
#include <cstdint>
#include <unordered_set>

#include "netapi/NetApi.h"
#include "samba/SambaRpc.h"

namespace kolmaro {

// The account domain's members of one builtin local group: users directly or through a global
// group (its members, or its primary-group members).
struct BuiltinMembers {
    std::unordered_set<std::uint32_t> users, groups;
    bool Has(std::uint32_t rid, std::uint32_t primaryGroup) const {
        return users.count(rid) != 0 || groups.count(primaryGroup) != 0;
    }
};

// What decides an account's privilege level on one server, as the platform decides it: member of
// Administrators, else of Users, else of Guests.
struct Privileges {
    static constexpr std::uint32_t kRidAdministrator = 500, kRidGuest = 501;
    static constexpr std::uint32_t kUserPrivGuest = 0, kUserPrivUser = 1, kUserPrivAdmin = 2;

    BuiltinMembers admins, users, guests;

    std::uint32_t Of(std::uint32_t rid, std::uint32_t primaryGroup) const {
        if (rid == kRidAdministrator || admins.Has(rid, primaryGroup))
            return kUserPrivAdmin;
        if (users.Has(rid, primaryGroup))
            return kUserPrivUser;
        if (rid == kRidGuest || guests.Has(rid, primaryGroup))
            return kUserPrivGuest;
        return kUserPrivUser;
    }
};

// The USER_INFO flags of SAMR's account-control bits `acb`.
std::uint32_t UserFlags(std::uint32_t acb);

// The level-3 record of one SAMR account record (the privilege level is the caller's).
void FillUserInfo(const ksmb_user& record, UserInfo3& info);

} // namespace kolmaro
