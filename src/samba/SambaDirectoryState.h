// What SambaDirectory keeps between calls and what its two files share: SambaDirectory.cpp
// (the SAMR and LSA calls) and SambaDirectoryInBulk.cpp (the reads in bulk over LDAP). Nothing
// else includes this header.
#pragma once
#include "samba/SambaDirectory.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <stdint.h> // netapi.h needs the fixed-width types first

#include <netapi.h>

#include "base/AsciiCase.h"
#include "netapi/CallWait.h"
#include "netapi/DirectoryEvents.h"
#include "samba/LocalGroupBatches.h"
#include "samba/LogonDirectory.h"
#include "samba/NtTimeFields.h"
#include "samba/SambaLdapGroups.h"
#include "samba/SambaLdapReader.h"
#include "samba/SambaRpc.h"
#include "samba/SamrFromLdap.h"
#include "samba/SamrUserRecord.h"

namespace kolmaro {
namespace samba_directory {

constexpr NetStatus kSuccess = net_status::Success;
constexpr NetStatus kNoSuchLogonSession = 1312;
constexpr NetStatus kGenFailure = 31; // what the netapi library answers without its settings file

constexpr std::uint32_t kAliasAdministrators = 544, kAliasUsers = 545, kAliasGuests = 546;
constexpr std::uint32_t kSidNameGroup = 2;
constexpr std::uint32_t kSidNameUser = 1;
constexpr std::uint32_t kIncludeIndirect = 1;

inline std::string WithoutLeadingBackslashes(const std::string& server) {
    return server.substr(std::min(server.find_first_not_of('\\'), server.size()));
}

// The Builtin groups that decide the privilege level, in the order the LDAP reader numbers them.
inline constexpr std::uint32_t kPrivilegeAliases[] = {kAliasAdministrators, kAliasUsers,
                                                      kAliasGuests};

// One account of a Builtin group as the LDAP reader finds it (`ctx` a Privileges).
inline void AddPrivilegeMember(void* ctx, std::uint32_t alias, std::uint32_t rid,
                               std::uint32_t type) {
    auto* all = static_cast<Privileges*>(ctx);
    BuiltinMembers* m[] = {&all->admins, &all->users, &all->guests};
    (type == kSidNameGroup ? m[alias]->groups : m[alias]->users).insert(rid);
}

// The DNS names of the controllers that discovery has found, by upper-case flat name (DC1 ->
// dc1.samdom.test). They are facts of the network, not of one logon: a backend made after a
// refused logon reaches the controller the group list found as well.
inline std::unordered_map<std::string, std::string>& ControllerHosts() {
    static std::unordered_map<std::string, std::string> hosts;
    return hosts;
}
} // namespace samba_directory

using namespace samba_directory;

struct SambaDirectory::State {
    explicit State(SambaCredentials c) : credentials(std::move(c)) {}
    ~State() {
        ksmb_session_free(session);
        if (netapi != nullptr)
            libnetapi_free(netapi);
    }

    // The connection name of a server argument: a controller found by discovery is reached by its
    // DNS name (Kerberos needs it), everything else as written.
    std::string HostOf(const std::string& server) const {
        const std::string name = WithoutLeadingBackslashes(server);
        if (name.empty())
            return "localhost";
        const auto& hosts = ControllerHosts();
        if (const auto it = hosts.find(AsciiUpper(name)); it != hosts.end())
            return it->second;
        return name;
    }

    std::string RidKey(const std::string& host, const std::string& user) const {
        return AsciiUpper(host) + '\n' + AsciiUpper(user);
    }
    std::uint32_t RidHint(const std::string& host, const std::string& user) const {
        const auto it = rids.find(RidKey(host, user));
        return it == rids.end() ? 0 : it->second;
    }

    // Whether the calls may go out: a session with a usable logon.
    NetStatus Ready() const {
        if (session == nullptr)
            return net_status::NotEnoughMemory;
        return logonStatus;
    }

    NetStatus OpenNetApi() {
        if (netapi == nullptr && netapiStatus == kSuccess) {
            netapiStatus = static_cast<NetStatus>(libnetapi_init(&netapi));
            if (netapiStatus == kSuccess)
                libnetapi_set_debuglevel(netapi, "0");
            else
                netapi = nullptr;
        }
        return netapiStatus;
    }

    // One DsGetDcName asked of this computer; on success, the controller's name with its leading
    // backslashes, the domain's name in the form `flags` asks for.
    NetStatus Discover(const std::string& domain, std::uint32_t flags, std::string& dc,
                       std::string& domainName) {
        DOMAIN_CONTROLLER_INFO* info = nullptr;
        const NetStatus st = static_cast<NetStatus>(
            DsGetDcName(nullptr, domain.c_str(), nullptr, nullptr, flags, &info));
        if (st == kSuccess && info != nullptr) {
            dc = info->domain_controller_name != nullptr ? info->domain_controller_name : "";
            domainName = info->domain_name != nullptr ? info->domain_name : "";
        }
        if (info != nullptr)
            NetApiBufferFree(info);
        return st == kSuccess && dc.empty() ? net_status::DCNotFound : st;
    }

    // Makes one call to `host`. A connection kept from an earlier call may have been dropped by
    // the server or the network meanwhile; the call that finds it so is made once more on a new
    // connection, as the platform's own client reconnects. `call` starts its result afresh.
    template <class Call> NetStatus Reconnecting(const std::string& host, Call&& call) {
        const bool kept = ksmb_connected(session, host.c_str()) != 0;
        const NetStatus st = call();
        if (st == net_status::BadNetPath && kept && ksmb_connected(session, host.c_str()) == 0)
            return call();
        return st;
    }

    // A list call at level 0 to `server`: `out` starts empty and is emptied again on failure, so a
    // failed call leaves no part of a list. `call` gets the connection name of the server.
    template <class List, class Call>
    NetStatus ListCall(int level, const std::string& server, List& out, Call&& call) {
        out.clear();
        if (level != 0)
            return net_status::InvalidLevel;
        if (const NetStatus st = Ready(); st != kSuccess)
            return st;
        const std::string host = HostOf(server);
        const NetStatus st = Reconnecting(host, [&] {
            out.clear();
            return static_cast<NetStatus>(call(host));
        });
        if (st != kSuccess)
            out.clear();
        return st;
    }

    // The builtin memberships of `host`, read once per member listing: a report asks for every
    // member's privilege, and memberships may change between reports. A failed read is not kept.
    // Over LDAP (`overLdap`) for records read in bulk: the same memberships in a few searches
    // instead of a dozen SAMR calls, which a slow link feels.
    NetStatus PrivilegesOf(const std::string& host, const Privileges*& out, bool overLdap = false) {
        out = nullptr;
        const std::string key = AsciiUpper(host);
        if (const auto it = privileges.find(key); it != privileges.end()) {
            out = &it->second;
            return kSuccess;
        }
        Privileges p;
        const auto add = [](void* ctx, const char*, std::uint32_t rid, std::uint32_t type) {
            auto* m = static_cast<BuiltinMembers*>(ctx);
            (type == kSidNameGroup ? m->groups : m->users).insert(rid);
        };
        const std::pair<std::uint32_t, BuiltinMembers*> aliases[] = {
            {kAliasAdministrators, &p.admins}, {kAliasUsers, &p.users}, {kAliasGuests, &p.guests}};
        if (overLdap) {
            const NetStatus st = Reconnecting(host, [&] {
                p = Privileges{};
                return static_cast<NetStatus>(ksmb_ldap_builtin_members(
                    session, host.c_str(), kPrivilegeAliases, 3, &AddPrivilegeMember, &p));
            });
            if (st == net_status::NotSupported)
                overLdap = false;
            else if (st != kSuccess)
                return st;
        }
        for (const auto& [alias, members] : aliases) {
            if (overLdap)
                break;
            const NetStatus st = Reconnecting(host, [&] {
                *members = BuiltinMembers{};
                return static_cast<NetStatus>(
                    ksmb_builtin_alias_accounts(session, host.c_str(), alias, add, members));
            });
            if (st != kSuccess)
                return st;
        }
        out = &privileges.emplace(key, std::move(p)).first->second;
        return kSuccess;
    }

    // What records read over LDAP need besides their own attributes, read once per member
    // listing as the privileges are.
    using LdapDomain = LdapDomainFacts;
    NetStatus LdapDomainOf(const std::string& host, const LdapDomain*& out) {
        out = nullptr;
        const std::string key = AsciiUpper(host);
        if (const auto it = ldapDomains.find(key); it != ldapDomains.end()) {
            out = &it->second;
            return kSuccess;
        }
        LdapDomain d;
        NetStatus st = Reconnecting(host, [&] {
            d = LdapDomain{};
            return static_cast<NetStatus>(
                ksmb_ldap_groups(session, host.c_str(), &LdapDomainFacts::Add, &d));
        });
        if (st == kSuccess)
            st = Reconnecting(host, [&] {
                return static_cast<NetStatus>(
                    ksmb_ldap_observation_window(session, host.c_str(), &d.observationWindow));
            });
        if (st != kSuccess)
            return st;
        out = &ldapDomains.emplace(key, std::move(d)).first->second;
        return kSuccess;
    }

    // The domain's lockout observation window as `host` holds it, read once per member listing
    // at each controller that is asked only for what it keeps of its own.
    NetStatus ObservationWindowOf(const std::string& host, std::int64_t& window) {
        const std::string key = AsciiUpper(host);
        if (const auto it = observationWindows.find(key); it != observationWindows.end()) {
            window = it->second;
            return kSuccess;
        }
        const NetStatus st = Reconnecting(host, [&] {
            return static_cast<NetStatus>(
                ksmb_ldap_observation_window(session, host.c_str(), &window));
        });
        if (st == kSuccess)
            observationWindows[key] = window;
        return st;
    }

    // A member listing reads the domain's memberships and group names afresh for the records
    // that follow it.
    void ForgetDomainFacts(const std::string& host) {
        privileges.erase(AsciiUpper(host));
        ldapDomains.erase(AsciiUpper(host));
        localGroupBatches.erase(AsciiUpper(host));
        observationWindows.clear();
        ksmb_forget_names(session, host.c_str());
    }

    // Whether `user`, a member of the last listing of `host`, is known to be a direct member of
    // no local group there (false where it is not known: the member's own call answers then).
    NetStatus InNoLocalGroup(const std::string& host, const std::string& user, bool& none) {
        none = false;
        const auto it = localGroupBatches.find(AsciiUpper(host));
        const std::uint32_t rid = RidHint(host, user);
        if (it == localGroupBatches.end() || rid == 0)
            return kSuccess;
        // Kept alive across the waits: a new listing may replace it meanwhile.
        const std::shared_ptr<LocalGroupBatches> batches = it->second;
        return batches->InNone(
            rid,
            [&](const std::vector<std::uint32_t>& batch, bool& noneOfThem) {
                int answer = 0;
                const NetStatus st = Reconnecting(host, [&] {
                    return static_cast<NetStatus>(ksmb_users_without_aliases(
                        session, host.c_str(), batch.data(),
                        static_cast<std::uint32_t>(batch.size()), &answer));
                });
                noneOfThem = answer != 0;
                return st;
            },
            none);
    }

    // What a member's own call found, for the batches that follow.
    void AnsweredAlone(const std::string& host, const std::string& user, bool none) {
        const auto it = localGroupBatches.find(AsciiUpper(host));
        if (it != localGroupBatches.end() && RidHint(host, user) != 0)
            it->second->AnsweredAlone(none);
    }
    // Keeps what a listing over LDAP read along; memberships it could not read are read later.
    void KeepDomainFacts(const std::string& host, Privileges& p, LdapDomain& d,
                         const ksmb_ldap_domain_facts& facts) {
        d.observationWindow = facts.observation_window;
        ldapDomains.insert_or_assign(AsciiUpper(host), std::move(d));
        if (facts.builtin_status == kSuccess)
            privileges.insert_or_assign(AsciiUpper(host), std::move(p));
    }

    SambaCredentials credentials;
    ksmb_session* session = nullptr;
    NetStatus logonStatus = kSuccess;
    std::string logonProblem;
    libnetapi_ctx* netapi = nullptr;
    NetStatus netapiStatus = kSuccess;
    std::unordered_map<std::string, std::uint32_t> rids;     // host + user -> relative id
    std::unordered_map<std::string, Privileges> privileges;  // upper-case host -> memberships
    std::unordered_map<std::string, LdapDomain> ldapDomains; // upper-case host -> its groups
    std::unordered_map<std::string, std::int64_t> observationWindows; // upper-case host -> it
    // upper-case host -> the members of its last listing, for their local groups
    std::unordered_map<std::string, std::shared_ptr<LocalGroupBatches>> localGroupBatches;
    NetStatus primaryGroupStatus = kSuccess; // of the last member listing
};

namespace samba_directory {

// A global group's members as they are listed: user accounts (a nested group is no user), each
// once. Remembering each one's relative id spares the report a name lookup per member.
struct MemberList {
    SambaDirectory::State* s;
    const std::string& host;
    std::vector<std::string>* users;
    std::unordered_set<std::uint32_t> listed;
    std::vector<std::uint32_t> order; // the relative ids of `users`
};

inline void AddMember(void* ctx, const char* text, std::uint32_t rid, std::uint32_t type) {
    auto* c = static_cast<MemberList*>(ctx);
    if (type != kSidNameUser || !c->listed.insert(rid).second)
        return;
    c->users->emplace_back(text);
    c->order.push_back(rid);
    c->s->rids[c->s->RidKey(c->host, text)] = rid;
}

} // namespace samba_directory
} // namespace kolmaro
