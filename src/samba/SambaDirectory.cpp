#include "samba/SambaDirectory.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <resolv.h>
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
namespace {

constexpr NetStatus kSuccess = net_status::Success;
constexpr NetStatus kNoSuchLogonSession = 1312;
constexpr NetStatus kGenFailure = 31; // what the netapi library answers without its settings file

constexpr std::uint32_t kAliasAdministrators = 544, kAliasUsers = 545, kAliasGuests = 546;
constexpr std::uint32_t kSidNameGroup = 2;
constexpr std::uint32_t kSidNameUser = 1;
constexpr std::uint32_t kIncludeIndirect = 1;

std::string WithoutLeadingBackslashes(const std::string& server) {
    return server.substr(std::min(server.find_first_not_of('\\'), server.size()));
}

// The SID without its last part: the domain of an account SID, in text.
std::string DomainPart(const std::string& sid) {
    const auto dash = sid.rfind('-');
    return dash == std::string::npos ? sid : sid.substr(0, dash);
}

// The DNS search domains of this computer, in order.
std::vector<std::string> SearchDomains() {
    std::vector<std::string> domains;
    struct __res_state state {};
    if (res_ninit(&state) != 0)
        return domains;
    for (int i = 0; i < MAXDNSRCH && state.dnsrch[i] != nullptr; ++i)
        domains.emplace_back(state.dnsrch[i]);
    res_nclose(&state);
    return domains;
}

// A list entry from the C layer, appended as it comes.
void AppendName(void* ctx, const char* text, std::uint32_t, std::uint32_t) {
    static_cast<std::vector<std::string>*>(ctx)->emplace_back(text);
}

// The Builtin groups that decide the privilege level, in the order the LDAP reader numbers them.
constexpr std::uint32_t kPrivilegeAliases[] = {kAliasAdministrators, kAliasUsers, kAliasGuests};

// One account of a Builtin group as the LDAP reader finds it (`ctx` a Privileges).
void AddPrivilegeMember(void* ctx, std::uint32_t alias, std::uint32_t rid, std::uint32_t type) {
    auto* all = static_cast<Privileges*>(ctx);
    BuiltinMembers* m[] = {&all->admins, &all->users, &all->guests};
    (type == kSidNameGroup ? m[alias]->groups : m[alias]->users).insert(rid);
}

// Samba's calls wait as every directory call waits: on the directory thread alongside the other
// calls, until their deadline or until they are abandoned.
void* ThreadEvents() {
    kev_loop* loop = kev_this_thread();
    return loop != nullptr ? kev_tevent(loop) : nullptr;
}

int WaitForSamba(void* ev, int (*done)(void*), void* arg) {
    switch (WaitForServerOn(ev, [done, arg] { return done(arg) != 0; })) {
    case WaitEnd::Done:
        return KSMB_WAIT_DONE;
    case WaitEnd::TimedOut:
        return KSMB_WAIT_TIMED_OUT;
    case WaitEnd::Abandoned:
        break;
    }
    return KSMB_WAIT_ABANDONED;
}

// The DNS names of the controllers that discovery has found, by upper-case flat name (DC1 ->
// dc1.samdom.test). They are facts of the network, not of one logon: a backend made after a
// refused logon reaches the controller the group list found as well.
std::unordered_map<std::string, std::string>& ControllerHosts() {
    static std::unordered_map<std::string, std::string> hosts;
    return hosts;
}
} // namespace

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

namespace {

// A global group's members as they are listed: user accounts (a nested group is no user), each
// once. Remembering each one's relative id spares the report a name lookup per member.
struct MemberList {
    SambaDirectory::State* s;
    const std::string& host;
    std::vector<std::string>* users;
    std::unordered_set<std::uint32_t> listed;
    std::vector<std::uint32_t> order; // the relative ids of `users`
};

void AddMember(void* ctx, const char* text, std::uint32_t rid, std::uint32_t type) {
    auto* c = static_cast<MemberList*>(ctx);
    if (type != kSidNameUser || !c->listed.insert(rid).second)
        return;
    c->users->emplace_back(text);
    c->order.push_back(rid);
    c->s->rids[c->s->RidKey(c->host, text)] = rid;
}

// The listings of a group's nesting as they are read: each one's members as MemberList takes them,
// its member groups as GroupGetMemberGroups names them.
struct NestedListings {
    SambaDirectory::State* s;
    const std::string& host;
    std::vector<GroupListing>* listings;
    std::optional<MemberList> current;
};

void AddNested(void* ctx, const char* group, const char* member, std::uint32_t rid,
               std::uint32_t type) {
    auto* c = static_cast<NestedListings*>(ctx);
    if (member == nullptr) {
        c->listings->push_back({group, {}, {}});
        c->current.emplace(MemberList{c->s, c->host, &c->listings->back().users, {}, {}});
    } else if (type == kSidNameUser)
        AddMember(&*c->current, member, rid, type);
    else if (type == static_cast<std::uint32_t>(SidType::Group) ||
             type == static_cast<std::uint32_t>(SidType::Alias))
        c->listings->back().groups.push_back({member, {}, static_cast<SidType>(type)});
}

// What a bulk read answers when the directory service is not offered to this logon, or cannot be
// reached: SAMR reads the report then, unless it must not.
NetStatus BulkAnswer(NetStatus st, bool required) {
    const bool unread =
        st != kSuccess && st != net_status::GroupNotFound && st != net_status::ConnectionAborted;
    return st == net_status::NotSupported || (!required && unread) ? net_status::NotSupported : st;
}

// A page of records read over LDAP, filled in as the directory answers.
struct RecordPage {
    const SambaDirectory::State::LdapDomain* domain;
    const Privileges* privileges;
    bool groups;
    std::int64_t now;
    std::unordered_map<std::string, std::size_t> index; // account name -> position
    std::vector<UserRecord>* records;
};

void AddRecord(void* ctx, const ksmb_ldap_user* u) {
    auto* page = static_cast<RecordPage*>(ctx);
    auto it = page->index.find(u->account_name);
    if (it == page->index.end())
        it = page->index.find(AsciiUpper(u->account_name));
    if (it == page->index.end())
        return;
    UserRecord& record = (*page->records)[it->second];
    ksmb_user samr{};
    samr.account_name = u->account_name;
    samr.full_name = u->full_name;
    samr.home_directory = u->home_directory;
    samr.home_drive = u->home_drive;
    samr.logon_script = u->logon_script;
    samr.profile_path = u->profile_path;
    samr.description = u->description;
    samr.comment = u->comment;
    samr.last_logon = u->last_logon;
    samr.last_logoff = u->last_logoff;
    samr.last_password_change = u->pwd_last_set;
    samr.acct_expiry = u->account_expires;
    samr.rid = u->rid;
    samr.primary_gid = u->primary_group_id;
    samr.acct_flags = SamrAccountFlags(u->user_account_control, u->uac_computed);
    samr.bad_password_count = SamrBadPasswordCount(u->bad_pwd_count, u->bad_password_time,
                                                   page->domain->observationWindow, page->now);
    samr.logon_count = u->logon_count;
    samr.password_expired = SamrPasswordExpired(u->uac_computed) ? 1 : 0;
    record = UserRecord{};
    FillUserInfo(samr, record.info);
    record.info.priv = page->privileges->Of(u->rid, u->primary_group_id);
    if (page->groups) {
        std::vector<MemberOfGroup> memberOf;
        for (std::uint32_t k = 0; k < u->member_of_count; ++k)
            if (const auto group = page->domain->byDn.find(u->member_of[k]);
                group != page->domain->byDn.end())
                memberOf.push_back(group->second);
        record.globalGroups = SamrGlobalGroups(u->primary_group_id, memberOf, page->domain->groups);
        record.localGroups =
            SamrLocalGroups(std::move(memberOf), page->domain->groups, page->domain->builtin);
        record.groupsRead = true;
    }
}

// What one controller keeps of its own for a page of accounts, filled in as it answers.
struct ControllerFieldsPage {
    std::int64_t observationWindow;
    std::int64_t now;
    std::unordered_map<std::string, std::size_t> index; // account name -> position
    std::vector<UserRecord>* records;
};

void AddControllerFields(void* ctx, const ksmb_ldap_user* u) {
    auto* page = static_cast<ControllerFieldsPage*>(ctx);
    auto it = page->index.find(u->account_name);
    if (it == page->index.end())
        it = page->index.find(AsciiUpper(u->account_name));
    if (it == page->index.end())
        return;
    UserRecord& record = (*page->records)[it->second];
    record = UserRecord{};
    record.info.last_logon = LastLogonField(u->last_logon);
    record.info.last_logoff = LastLogoffField(u->last_logoff);
    record.info.num_logons = u->logon_count;
    record.info.bad_pw_count = SamrBadPasswordCount(u->bad_pwd_count, u->bad_password_time,
                                                    page->observationWindow, page->now);
    record.info.flags = UserFlags(SamrAccountFlags(0, u->uac_computed)) & UF_LOCKOUT;
}

} // namespace

SambaDirectory::SambaDirectory(SambaCredentials credentials)
    : s_(std::make_unique<State>(std::move(credentials))) {
    static std::once_flag runtime;
    std::call_once(runtime, [] { ksmb_set_runtime(&ThreadEvents, &WaitForSamba); });
    s_->session = ksmb_session_new();
    if (s_->session == nullptr) {
        s_->logonStatus = net_status::NotEnoughMemory;
        return;
    }
    ksmb_set_pool(s_->session, kDefaultConnectionsPerServer);
    const SambaCredentials& c = s_->credentials;
    if (c.UsesTicketCache()) {
        char reason[512];
        s_->logonStatus = static_cast<NetStatus>(ksmb_logon_ticket_cache(
            s_->session, c.TicketCacheName().c_str(), reason, sizeof reason));
        if (s_->logonStatus != kSuccess)
            s_->logonProblem =
                "The Kerberos ticket cache " + c.TicketCacheName() + " cannot be used: " + reason;
    } else if (c.User().empty()) {
        s_->logonStatus = kNoSuchLogonSession;
        s_->logonProblem = "No user name was given to log on with.";
    } else {
        s_->logonStatus = static_cast<NetStatus>(ksmb_logon_password(
            s_->session, c.Domain().c_str(), c.User().c_str(), c.PasswordText()));
    }
}

SambaDirectory::~SambaDirectory() = default;

std::string SambaDirectory::SetupProblem() {
    std::error_code ec;
    if (!std::filesystem::exists(kSambaConfigFile, ec))
        return std::string("Samba's settings file ") + kSambaConfigFile +
               " does not exist; an empty file is enough (as root: mkdir -p /etc/samba && touch " +
               kSambaConfigFile + ").";
    // Without it no global group of a Samba controller could be listed whole.
    const std::string ldapModule = std::string(KOLMARO_LDB_MODULES_DIR) + "/ildap.so";
    if (!std::filesystem::exists(ldapModule, ec))
        return "Samba's LDAP client " + ldapModule +
               " is missing; it comes with the package samba-dsdb-modules (as root: apt-get "
               "install samba-dsdb-modules).";
    return {};
}

const std::string& SambaDirectory::LogonProblem() const {
    return s_->logonProblem;
}

std::uint64_t SambaDirectory::CallsMade() const {
    return s_->session != nullptr ? ksmb_call_count(s_->session) : 0;
}

void SambaDirectory::SetConnectionsPerServer(int connections) {
    if (s_->session != nullptr)
        ksmb_set_pool(s_->session, connections);
}

NetStatus SambaDirectory::GroupEnum(const std::string& server, int level,
                                    std::vector<std::string>& groups) {
    return s_->ListCall(level, server, groups, [&](const std::string& host) {
        return ksmb_enum_groups(s_->session, host.c_str(), &AppendName, &groups);
    });
}

NetStatus SambaDirectory::LocalGroupEnum(const std::string& server, int level,
                                         std::vector<std::string>& groups) {
    return s_->ListCall(level, server, groups, [&](const std::string& host) {
        return ksmb_enum_aliases(s_->session, host.c_str(), &AppendName, &groups);
    });
}

NetStatus SambaDirectory::GroupGetUsers(const std::string& server, const std::string& group,
                                        int level, std::vector<std::string>& users) {
    s_->primaryGroupStatus = kSuccess;
    return s_->ListCall(level, server, users, [&](const std::string& host) {
        s_->ForgetDomainFacts(host);
        s_->primaryGroupStatus = kSuccess;
        MemberList collect{s_.get(), host, &users, {}, {}};
        // A Windows controller lists the accounts whose primary group this is among the members
        // (that is how nearly everybody is in Domain Users); Samba's lists only the explicit
        // ones, so the others are read from the directory service and follow them.
        // The explicit members stand without them: a directory service that cannot be reached or
        // refuses the logon leaves the listing short, and says so, but does not fail it.
        std::uint32_t st =
            ksmb_group_members(s_->session, host.c_str(), group.c_str(), &AddMember, &collect);
        if (st == kSuccess) {
            const std::uint32_t primary = ksmb_group_primary_members(
                s_->session, host.c_str(), group.c_str(), &AddMember, &collect);
            if (primary == net_status::GroupNotFound)
                st = primary;
            else
                s_->primaryGroupStatus = static_cast<NetStatus>(primary);
        }
        if (st == kSuccess)
            s_->localGroupBatches[AsciiUpper(host)] =
                std::make_shared<LocalGroupBatches>(collect.order);
        return st;
    });
}

NetStatus SambaDirectory::GroupGetMemberGroups(const std::string& server, const std::string& group,
                                               int level, std::vector<AccountName>& groups) {
    // SAMR lists a group's members of every kind in its domain; the groups among them are the
    // nested ones (a group's primary-group members are always accounts).
    const auto add = [](void* ctx, const char* text, std::uint32_t, std::uint32_t type) {
        if (type == static_cast<std::uint32_t>(SidType::Group) ||
            type == static_cast<std::uint32_t>(SidType::Alias))
            static_cast<std::vector<AccountName>*>(ctx)->push_back(
                {text, {}, static_cast<SidType>(type)});
    };
    return s_->ListCall(level, server, groups, [&](const std::string& host) {
        return ksmb_group_members(s_->session, host.c_str(), group.c_str(), add, &groups);
    });
}

NetStatus SambaDirectory::LocalGroupGetMembers(const std::string& server, const std::string& group,
                                               int level, std::vector<Sid>& members) {
    const auto add = [](void* ctx, const char* text, std::uint32_t, std::uint32_t) {
        static_cast<std::vector<Sid>*>(ctx)->push_back(Sid{text});
    };
    return s_->ListCall(level, server, members, [&](const std::string& host) {
        s_->privileges.erase(AsciiUpper(host));
        s_->localGroupBatches.erase(AsciiUpper(host));
        ksmb_forget_names(s_->session, host.c_str());
        return ksmb_alias_members(s_->session, host.c_str(), group.c_str(), add, &members);
    });
}

NetStatus SambaDirectory::UserGetInfo(const std::string& server, const std::string& user, int level,
                                      UserInfo3& info) {
    info = UserInfo3{};
    if (level != 3)
        return net_status::InvalidLevel;
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    const std::string host = s_->HostOf(server);
    const auto fill = [](void* ctx, const ksmb_user* u) {
        FillUserInfo(*u, *static_cast<UserInfo3*>(ctx));
    };
    NetStatus st = s_->Reconnecting(host, [&] {
        return static_cast<NetStatus>(ksmb_user_info(s_->session, host.c_str(), user.c_str(),
                                                     s_->RidHint(host, user), fill, &info));
    });
    const Privileges* privileges = nullptr;
    if (st == kSuccess) {
        s_->rids[s_->RidKey(host, user)] = info.user_id;
        st = s_->PrivilegesOf(host, privileges);
    }
    if (st != kSuccess) {
        info = UserInfo3{};
        return st;
    }
    info.priv = privileges->Of(info.user_id, info.primary_group_id);
    return st;
}

NetStatus SambaDirectory::UserGetGroups(const std::string& server, const std::string& user,
                                        int level, std::vector<std::string>& groups) {
    return s_->ListCall(level, server, groups, [&](const std::string& host) {
        return ksmb_user_groups(s_->session, host.c_str(), user.c_str(), s_->RidHint(host, user),
                                &AppendName, &groups);
    });
}

NetStatus SambaDirectory::UserGetLocalGroups(const std::string& server, const std::string& user,
                                             int level, std::uint32_t flags,
                                             std::vector<std::string>& groups) {
    const bool direct = (flags & kIncludeIndirect) == 0;
    if (level == 0 && direct && s_->Ready() == kSuccess) {
        bool none = false;
        const NetStatus st = s_->InNoLocalGroup(s_->HostOf(server), user, none);
        if (st != kSuccess || none) {
            groups.clear();
            return st;
        }
    }
    const NetStatus st = s_->ListCall(level, server, groups, [&](const std::string& host) {
        return ksmb_user_aliases(s_->session, host.c_str(), user.c_str(), s_->RidHint(host, user),
                                 direct ? 0 : 1, &AppendName, &groups);
    });
    if (st == kSuccess && direct)
        s_->AnsweredAlone(s_->HostOf(server), user, groups.empty());
    return st;
}

NetStatus SambaDirectory::GetDCName(const std::string& server, const std::string& domain,
                                    std::string& dcName) {
    dcName.clear();
    // Discovery runs here, on this computer, as the platform's lookup does.
    if (!WithoutLeadingBackslashes(server).empty())
        return net_status::NotSupported;
    if (domain.empty())
        return net_status::DCNotFound;
    if (!SetupProblem().empty())
        return net_status::FileNotFound;
    if (const NetStatus st = s_->OpenNetApi(); st != kSuccess)
        return st == kGenFailure ? net_status::FileNotFound : st;

    std::string flatDc, flatDomain, dnsDomain;
    // The DNS domain to ask for the controller's DNS name: the name itself when it is one, else
    // (a NetBIOS name) the search domain whose controller turns out to serve it.
    std::string dnsQuery = domain;
    NetStatus st = s_->Discover(domain, DS_RETURN_FLAT_NAME, flatDc, flatDomain);
    if (st != kSuccess && domain.find('.') == std::string::npos) {
        // A Linux client finds the controller of a NetBIOS domain through its DNS search domains.
        for (const std::string& search : SearchDomains()) {
            std::string dc, name;
            if (s_->Discover(search, DS_IS_DNS_NAME | DS_RETURN_FLAT_NAME, dc, name) == kSuccess &&
                EqualsIgnoringAsciiCase(name, domain)) {
                flatDc = dc;
                dnsQuery = search;
                st = kSuccess;
                break;
            }
        }
    }
    if (st != kSuccess)
        return st == net_status::NotEnoughMemory ? st : net_status::DCNotFound;

    std::string dnsDc;
    if (s_->Discover(dnsQuery, DS_RETURN_DNS_NAME, dnsDc, dnsDomain) == kSuccess) {
        const std::string host = WithoutLeadingBackslashes(dnsDc);
        if (!host.empty())
            ControllerHosts()[AsciiUpper(WithoutLeadingBackslashes(flatDc))] = host;
    }
    dcName = flatDc;
    return kSuccess;
}

NetStatus SambaDirectory::PrimaryGroupStatus() const {
    return s_->primaryGroupStatus;
}

NetStatus SambaDirectory::LookupAccountSid(const std::string& systemName, const Sid& sid,
                                           AccountName& name) {
    name = AccountName{};
    // This computer holds no account database of its own and asks no one: the SID is answered
    // with its domain part as the domain, which no server is called, so a listing that keeps a
    // server's own accounts leaves it out.
    if (WithoutLeadingBackslashes(systemName).empty()) {
        name.account = sid.text;
        name.domain = DomainPart(sid.text);
        name.type = SidType::Unknown;
        return kSuccess;
    }
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    struct Answer {
        bool named = false;
        std::string account;
        std::uint32_t type = 0;
    } answer;
    const auto take = [](void* ctx, const char* text, std::uint32_t, std::uint32_t type) {
        auto* a = static_cast<Answer*>(ctx);
        a->named = text != nullptr;
        a->account = text != nullptr ? text : "";
        a->type = type;
    };
    char domain[512];
    const std::string host = s_->HostOf(systemName);
    const NetStatus st = s_->Reconnecting(host, [&] {
        answer = Answer{};
        return static_cast<NetStatus>(ksmb_lookup_sid(s_->session, host.c_str(), sid.text.c_str(),
                                                      take, &answer, domain, sizeof domain));
    });
    if (st != kSuccess)
        return st;
    // The server was asked and could not name it (a deleted account, an unknown domain), as the
    // platform's lookup answers.
    if (!answer.named)
        return net_status::NoneMapped;
    name.account = answer.account;
    name.domain = domain;
    name.type = static_cast<SidType>(answer.type);
    return kSuccess;
}

NetStatus SambaDirectory::GetPrimaryDomainInfo(const std::string& server, PrimaryDomainInfo& info) {
    info = PrimaryDomainInfo{};
    // This computer is in no Windows domain of its own.
    if (WithoutLeadingBackslashes(server).empty())
        return kSuccess;
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    const std::string host = s_->HostOf(server);
    ksmb_server_domain account{}, primary{};
    const NetStatus st = s_->Reconnecting(host, [&] {
        return static_cast<NetStatus>(
            ksmb_server_domains(s_->session, host.c_str(), &account, &primary));
    });
    if (st != kSuccess)
        return st;
    // LSA's policy names no role, but a controller keeps the accounts of the domain it belongs
    // to: its account domain is its primary domain, SID and all. A standalone server's primary
    // domain is a workgroup, without a SID. (A backup controller cannot be told apart here.)
    const bool member = primary.sid[0] != '\0';
    info.role = !member                                   ? MachineRole::StandaloneServer
                : std::string(account.sid) == primary.sid ? MachineRole::PrimaryDomainController
                                                          : MachineRole::MemberServer;
    info.domainNameFlat = primary.name;
    return kSuccess;
}

NetStatus SambaDirectory::GetDomainControllers(const std::string& server,
                                               std::vector<DomainController>& controllers) {
    controllers.clear();
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    const auto add = [](void* ctx, const char* name, const char* dnsHost, int pdc) {
        static_cast<std::vector<DomainController>*>(ctx)->push_back(
            DomainController{name, dnsHost, pdc != 0});
    };
    const std::string host = s_->HostOf(server);
    const NetStatus st = s_->Reconnecting(host, [&] {
        controllers.clear();
        return static_cast<NetStatus>(
            ksmb_domain_controllers(s_->session, host.c_str(), add, &controllers));
    });
    if (st != kSuccess)
        controllers.clear();
    return st;
}

NetStatus SambaDirectory::GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                              bool required, std::vector<std::string>& users) {
    const NetStatus st = s_->ListCall(0, server, users, [&](const std::string& host) {
        s_->ForgetDomainFacts(host);
        MemberList collect{s_.get(), host, &users, {}, {}};
        // The records' domain facts come in the same round trips as the listing.
        Privileges privileges;
        State::LdapDomain domain;
        ksmb_ldap_domain_facts facts{&LdapDomainFacts::Add,
                                     &domain,
                                     kPrivilegeAliases,
                                     3,
                                     &AddPrivilegeMember,
                                     &privileges,
                                     0,
                                     0};
        const std::uint32_t listed = ksmb_ldap_group_members(
            s_->session, host.c_str(), group.c_str(), &AddMember, &collect, &facts);
        if (listed == kSuccess)
            s_->KeepDomainFacts(host, privileges, domain, facts);
        return listed;
    });
    // The named pipes may still answer, with the explicit members at least.
    const NetStatus answer = BulkAnswer(st, required);
    if (answer == net_status::NotSupported)
        users.clear();
    return answer;
}

NetStatus SambaDirectory::GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                               bool required, std::vector<GroupListing>& listings) {
    const NetStatus st = s_->ListCall(0, server, listings, [&](const std::string& host) {
        s_->ForgetDomainFacts(host);
        s_->primaryGroupStatus = kSuccess;
        NestedListings collect{s_.get(), host, &listings, std::nullopt};
        return ksmb_ldap_nested_groups(s_->session, host.c_str(), group.c_str(), &AddNested,
                                       &collect);
    });
    const NetStatus answer = BulkAnswer(st, required);
    if (answer == net_status::NotSupported)
        listings.clear();
    return answer;
}

NetStatus SambaDirectory::UserGetInfoInBulk(const std::string& server,
                                            const std::vector<std::string>& users, bool groups,
                                            std::vector<UserRecord>& records) {
    records.clear();
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    const std::string host = s_->HostOf(server);
    RecordPage page{nullptr, nullptr, groups, NtTimeNow(), {}, &records};
    NetStatus st = s_->PrivilegesOf(host, page.privileges, true);
    if (st == kSuccess)
        st = s_->LdapDomainOf(host, page.domain);
    if (st != kSuccess)
        return st;
    std::vector<const char*> names;
    for (std::size_t i = 0; i < users.size(); ++i) {
        names.push_back(users[i].c_str());
        page.index.emplace(users[i], i);
        page.index.emplace(AsciiUpper(users[i]), i);
    }
    st = s_->Reconnecting(host, [&] {
        UserRecord missing;
        missing.status = net_status::UserNotFound;
        records.assign(users.size(), missing);
        return static_cast<NetStatus>(ksmb_ldap_users(s_->session, host.c_str(), names.data(),
                                                      static_cast<std::uint32_t>(names.size()),
                                                      groups ? 1 : 0, &AddRecord, &page));
    });
    if (st != kSuccess)
        records.clear();
    return st;
}

NetStatus SambaDirectory::UserGetControllerFieldsInBulk(const std::string& server,
                                                        const std::vector<std::string>& users,
                                                        std::vector<UserRecord>& records) {
    records.clear();
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    const std::string host = s_->HostOf(server);
    ControllerFieldsPage page{0, NtTimeNow(), {}, &records};
    if (const NetStatus st = s_->ObservationWindowOf(host, page.observationWindow); st != kSuccess)
        return st;
    std::vector<const char*> names;
    for (std::size_t i = 0; i < users.size(); ++i) {
        names.push_back(users[i].c_str());
        page.index.emplace(users[i], i);
        page.index.emplace(AsciiUpper(users[i]), i);
    }
    const NetStatus st = s_->Reconnecting(host, [&] {
        UserRecord missing;
        missing.status = net_status::UserNotFound;
        records.assign(users.size(), missing);
        return static_cast<NetStatus>(ksmb_ldap_controller_fields(
            s_->session, host.c_str(), names.data(), static_cast<std::uint32_t>(names.size()),
            &AddControllerFields, &page));
    });
    if (st != kSuccess)
        records.clear();
    return st;
}

} // namespace kolmaro
