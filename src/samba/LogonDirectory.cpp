#include "samba/LogonDirectory.h"

#include "netapi/NetErrorText.h"
#include "samba/SambaDirectory.h"

namespace kolmaro {

std::unique_ptr<NetApi> ControllerFinder() {
    // Without a user name the backend logs on nowhere; every call but the lookup fails with 1312.
    return std::make_unique<SambaDirectory>(SambaCredentials::Password({}, {}, {}));
}

bool IsLogonRefusal(NetStatus status) {
    switch (status) {
    case 5:    // access denied
    case 1326: // unknown user name or bad password
    case 1327: // account restriction
    case 1330: // password expired
    case 1331: // account disabled
    case 1793: // account expired
    case 1907: // password must change
    case 1909: // account locked out
    case 1312: // no usable logon, such as an expired Kerberos ticket
    case 1396: // the Kerberos ticket cannot be used for this server (its address, an unknown name)
        return true;
    default:
        return false;
    }
}

void SplitLogonName(const std::string& typed, std::string& domain, std::string& user) {
    const std::size_t slash = typed.find('\\');
    if (slash == std::string::npos) {
        domain.clear();
        user = typed;
    } else {
        domain = typed.substr(0, slash);
        user = typed.substr(slash + 1);
    }
}

LogonDirectory::LogonDirectory(std::optional<SambaCredentials> ticket, AskLogon ask,
                               Connect connect, std::unique_ptr<NetApi> discovery)
    : ticket_(std::move(ticket)), ask_(std::move(ask)), connect_(std::move(connect)),
      discovery_(std::move(discovery)) {}

bool LogonDirectory::AskAndConnect(const std::string& server, const std::string& reason) {
    std::optional<SambaCredentials> logon = ask_(server, reason);
    if (!logon)
        return false;
    backend_ = connect_(std::move(*logon));
    ++logons_;
    return backend_ != nullptr;
}

template <class Call> NetStatus LogonDirectory::Logged(const std::string& server, Call&& call) {
    if (!backend_) {
        if (ticket_) {
            backend_ = connect_(std::move(*ticket_));
            ++logons_;
            ticket_.reset();
            onTicket_ = true;
        } else if (!AskAndConnect(server, std::string())) {
            return kCancelledByUser;
        }
    }
    for (;;) {
        const std::shared_ptr<NetApi> backend = backend_;
        const int logonsBefore = logons_;
        const NetStatus status = call(*backend);
        if (!IsLogonRefusal(status))
            return status;
        // Another call has logged on again while this one was under way: it tries that logon.
        if (logons_ != logonsBefore && backend_)
            continue;
        // A refused ticket is named: its platform text speaks of a "logon session", which
        // says nothing to someone whose ticket has simply expired.
        std::optional<SambaCredentials> logon =
            ask_(server, (onTicket_ ? "Kerberos ticket (KRB5CCNAME) not accepted: " : "") +
                             NetErrorMessage(status));
        if (!logon)
            return retryUnansweredIsCancel_ ? kCancelledByUser : status;
        onTicket_ = false;
        backend_ = connect_(std::move(*logon));
        ++logons_;
        if (!backend_)
            return status;
    }
}

NetStatus LogonDirectory::GroupEnum(const std::string& server, int level,
                                    std::vector<std::string>& groups) {
    return Logged(server, [&](NetApi& api) {
        groups.clear();
        return api.GroupEnum(server, level, groups);
    });
}

NetStatus LogonDirectory::LocalGroupEnum(const std::string& server, int level,
                                         std::vector<std::string>& groups) {
    return Logged(server, [&](NetApi& api) {
        groups.clear();
        return api.LocalGroupEnum(server, level, groups);
    });
}

NetStatus LogonDirectory::GroupGetUsers(const std::string& server, const std::string& group,
                                        int level, std::vector<std::string>& users) {
    primaryGroupStatus_ = net_status::Success;
    bool shortOnTicket = false; // the last listing lacks what the ticket could not read
    const NetStatus status = Logged(server, [&](NetApi& api) {
        users.clear();
        const NetStatus st = api.GroupGetUsers(server, group, level, users);
        primaryGroupStatus_ = st == net_status::Success ? api.PrimaryGroupStatus() : st;
        shortOnTicket =
            st == net_status::Success && onTicket_ && IsLogonRefusal(primaryGroupStatus_);
        return shortOnTicket ? primaryGroupStatus_ : st;
    });
    // No other logon was given: the explicit members stand.
    if (shortOnTicket && (status == primaryGroupStatus_ || status == kCancelledByUser))
        return net_status::Success;
    if (status != net_status::Success)
        primaryGroupStatus_ = net_status::Success;
    return status;
}

NetStatus LogonDirectory::GroupGetMemberGroups(const std::string& server, const std::string& group,
                                               int level, std::vector<AccountName>& groups) {
    return Logged(server, [&](NetApi& api) {
        groups.clear();
        return api.GroupGetMemberGroups(server, group, level, groups);
    });
}

NetStatus LogonDirectory::LocalGroupGetMembers(const std::string& server, const std::string& group,
                                               int level, std::vector<Sid>& members) {
    return Logged(server, [&](NetApi& api) {
        members.clear();
        return api.LocalGroupGetMembers(server, group, level, members);
    });
}

NetStatus LogonDirectory::UserGetInfo(const std::string& server, const std::string& user, int level,
                                      UserInfo3& info) {
    return Logged(server, [&](NetApi& api) {
        info = UserInfo3{};
        return api.UserGetInfo(server, user, level, info);
    });
}

NetStatus LogonDirectory::UserGetGroups(const std::string& server, const std::string& user,
                                        int level, std::vector<std::string>& groups) {
    return Logged(server, [&](NetApi& api) {
        groups.clear();
        return api.UserGetGroups(server, user, level, groups);
    });
}

NetStatus LogonDirectory::UserGetLocalGroups(const std::string& server, const std::string& user,
                                             int level, std::uint32_t flags,
                                             std::vector<std::string>& groups) {
    return Logged(server, [&](NetApi& api) {
        groups.clear();
        return api.UserGetLocalGroups(server, user, level, flags, groups);
    });
}

NetStatus LogonDirectory::GetDCName(const std::string& server, const std::string& domain,
                                    std::string& dcName) {
    // The lookup asks this computer (DNS, NetBIOS), which needs no logon; the logon is asked
    // for when the controller it finds is contacted.
    dcName.clear();
    return discovery_->GetDCName(server, domain, dcName);
}

NetStatus LogonDirectory::LookupAccountSid(const std::string& systemName, const Sid& sid,
                                           AccountName& name) {
    return Logged(systemName, [&](NetApi& api) {
        name = AccountName{};
        return api.LookupAccountSid(systemName, sid, name);
    });
}

NetStatus LogonDirectory::GetPrimaryDomainInfo(const std::string& server, PrimaryDomainInfo& info) {
    return Logged(server, [&](NetApi& api) {
        info = PrimaryDomainInfo{};
        return api.GetPrimaryDomainInfo(server, info);
    });
}

NetStatus LogonDirectory::GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                              bool required, std::vector<std::string>& users) {
    return Logged(server, [&](NetApi& api) {
        return api.GroupGetUsersInBulk(server, group, required, users);
    });
}

NetStatus LogonDirectory::UserGetInfoInBulk(const std::string& server,
                                            const std::vector<std::string>& users, bool groups,
                                            std::vector<UserRecord>& records) {
    return Logged(
        server, [&](NetApi& api) { return api.UserGetInfoInBulk(server, users, groups, records); });
}

NetStatus LogonDirectory::GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                               bool required, std::vector<GroupListing>& listings) {
    return Logged(server, [&](NetApi& api) {
        return api.GroupGetNestedInBulk(server, group, required, listings);
    });
}

NetStatus LogonDirectory::UserGetControllerFieldsInBulk(const std::string& server,
                                                        const std::vector<std::string>& users,
                                                        std::vector<UserRecord>& records) {
    return Logged(server, [&](NetApi& api) {
        return api.UserGetControllerFieldsInBulk(server, users, records);
    });
}

NetStatus LogonDirectory::GetDomainControllers(const std::string& server,
                                               std::vector<DomainController>& controllers) {
    return Logged(server, [&](NetApi& api) {
        controllers.clear();
        return api.GetDomainControllers(server, controllers);
    });
}

} // namespace kolmaro
