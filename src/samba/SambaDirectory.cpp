#include "samba/SambaDirectory.h"

#include <netinet/in.h>
#include <resolv.h>

#include "samba/SambaDirectoryState.h"

namespace kolmaro {
namespace {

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

} // namespace kolmaro
