#include "sample/SampleDirectory.h"

#include "sample/SampleDirectoryState.h"

namespace kolmaro {

using namespace sample;

namespace {

constexpr std::uint32_t LG_INCLUDE_INDIRECT = 0x0001;

} // namespace

NetStatus SampleDirectory::GroupEnum(const std::string& server, int level,
                                     std::vector<std::string>& groups) {
    groups.clear();
    const auto answer = [&](const Machine& m) -> NetStatus {
        groups.reserve(m.groups.size());
        for (const Group& g : m.groups)
            groups.push_back(g.name);
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::GroupEnum, server, nullptr, level == 0, answer);
}

NetStatus SampleDirectory::LocalGroupEnum(const std::string& server, int level,
                                          std::vector<std::string>& groups) {
    groups.clear();
    const auto answer = [&](const Machine& m) -> NetStatus {
        groups.reserve(m.localGroups.size());
        for (const LocalGroup& g : m.localGroups)
            groups.push_back(g.name);
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::LocalGroupEnum, server, nullptr, level == 0, answer);
}

NetStatus SampleDirectory::GroupGetUsers(const std::string& server, const std::string& group,
                                         int level, std::vector<std::string>& users) {
    users.clear();
    const auto answer = [&](const Machine& m) -> NetStatus {
        const AccountRef* g = d_->FindAccount(m, group);
        if (g == nullptr || g->kind != Kind::Group)
            return net_status::GroupNotFound;
        const Group& grp = m.groups[static_cast<std::size_t>(g->index)];
        users.reserve(grp.members.size());
        std::vector<bool> listed(m.users.size());
        for (int u : grp.members) {
            users.push_back(m.users[static_cast<std::size_t>(u)].name);
            listed[static_cast<std::size_t>(u)] = true;
        }
        // As on a Windows controller, the accounts whose primary group this is are members too,
        // each listed once, after the explicit ones.
        for (std::size_t u = 0; u < m.users.size(); ++u)
            if (!listed[u] && m.users[u].primary_group_id == grp.rid)
                users.push_back(m.users[u].name);
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::GroupGetUsers, server, &group, level == 0, answer);
}

NetStatus SampleDirectory::GroupGetMemberGroups(const std::string& server, const std::string& group,
                                                int level, std::vector<AccountName>& groups) {
    groups.clear();
    const auto answer = [&](const Machine& m) -> NetStatus {
        const AccountRef* g = d_->FindAccount(m, group);
        if (g == nullptr || g->kind != Kind::Group)
            return net_status::GroupNotFound;
        for (int nested : m.groups[static_cast<std::size_t>(g->index)].memberGroups)
            groups.push_back({m.groups[static_cast<std::size_t>(nested)].name, {}, SidType::Group});
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::GroupGetMemberGroups, server, &group, level == 0, answer);
}

NetStatus SampleDirectory::LocalGroupGetMembers(const std::string& server, const std::string& group,
                                                int level, std::vector<Sid>& members) {
    members.clear();
    const auto answer = [&](const Machine& m) -> NetStatus {
        const AccountRef* g = d_->FindAccount(m, group);
        if (g == nullptr || g->kind != Kind::LocalGroup)
            return net_status::NoSuchAlias;
        members = m.localGroups[static_cast<std::size_t>(g->index)].members;
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::LocalGroupGetMembers, server, &group, level == 0, answer);
}

NetStatus SampleDirectory::UserGetInfo(const std::string& server, const std::string& user,
                                       int level, UserInfo3& info) {
    info = UserInfo3{};
    const auto answer = [&](const Machine& m) -> NetStatus {
        const AccountRef* u = d_->FindAccount(m, user);
        if (u == nullptr || u->kind != Kind::User)
            return net_status::UserNotFound;
        info = m.users[static_cast<std::size_t>(u->index)];
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::UserGetInfo, server, &user, level == 3, answer);
}

NetStatus SampleDirectory::UserGetGroups(const std::string& server, const std::string& user,
                                         int level, std::vector<std::string>& groups) {
    groups.clear();
    const auto answer = [&](const Machine& m) -> NetStatus {
        const AccountRef* u = d_->FindAccount(m, user);
        if (u == nullptr || u->kind != Kind::User)
            return net_status::UserNotFound;
        std::vector<int> of = m.groupsOfUser[static_cast<std::size_t>(u->index)];
        // The primary group is one of the user's groups, as a Windows controller answers.
        const UserInfo3& record = m.users[static_cast<std::size_t>(u->index)];
        if (const auto it = m.byRid.find(record.primary_group_id);
            it != m.byRid.end() && it->second.kind == Kind::Group &&
            !std::binary_search(of.begin(), of.end(), it->second.index))
            InsertSorted(of, it->second.index);
        for (int g : of)
            groups.push_back(m.groups[static_cast<std::size_t>(g)].name);
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::UserGetGroups, server, &user, level == 0, answer);
}

NetStatus SampleDirectory::UserGetLocalGroups(const std::string& server, const std::string& user,
                                              int level, std::uint32_t flags,
                                              std::vector<std::string>& groups) {
    groups.clear();
    const auto answer = [&](const Machine& m) -> NetStatus {
        if ((flags & ~LG_INCLUDE_INDIRECT) != 0)
            return net_status::InvalidParameter;
        const AccountRef* u = d_->FindAccount(m, user);
        if (u == nullptr || u->kind != Kind::User)
            return net_status::UserNotFound;
        std::vector<int> found;
        auto collect = [&](const std::string& sid) {
            const auto it = m.localGroupsOfSid.find(sid);
            if (it != m.localGroupsOfSid.end())
                found.insert(found.end(), it->second.begin(), it->second.end());
        };
        const auto ui = static_cast<std::size_t>(u->index);
        collect(m.SidOf(m.users[ui].user_id));
        if ((flags & LG_INCLUDE_INDIRECT) != 0) {
            for (int g : m.groupsOfUser[ui])
                collect(m.SidOf(m.groups[static_cast<std::size_t>(g)].rid));
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
        for (int g : found)
            groups.push_back(m.localGroups[static_cast<std::size_t>(g)].name);
        return net_status::Success;
    };
    return d_->RunOnMachine(NetCall::UserGetLocalGroups, server, &user, level == 0, answer);
}

NetStatus SampleDirectory::GetDCName(const std::string& server, const std::string& domain,
                                     std::string& dcName) {
    dcName.clear();
    return d_->Run(NetCall::GetDCName, server, &domain, [&]() -> NetStatus {
        const Target t = d_->Resolve(server);
        if (!t.found)
            return net_status::BadNetPath;
        // Candidates in order: the machine's own domain, then the domains it knows. An empty
        // domain name asks for the first of them, the machine's primary domain.
        const std::string wanted = Fold(domain);
        auto answer = [&](int index) {
            const Machine& m = d_->machines[static_cast<std::size_t>(index)];
            if (!m.controller || (!wanted.empty() && m.foldedDomain != wanted))
                return false;
            dcName = m.controllerText;
            return true;
        };
        if (t.machine >= 0 && answer(t.machine))
            return net_status::Success;
        for (int index : d_->Extra(t))
            if (answer(index))
                return net_status::Success;
        return net_status::DCNotFound;
    });
}

NetStatus SampleDirectory::LookupAccountSid(const std::string& systemName, const Sid& sid,
                                            AccountName& name) {
    name = AccountName{};
    return d_->Run(NetCall::LookupAccountSid, systemName, &sid.text, [&]() -> NetStatus {
        const Target t = d_->Resolve(systemName);
        if (!t.found)
            return RpcServerUnavailable;
        if (const WellKnown* w = FindWellKnownSid(sid.text)) {
            name = {w->account, w->domain, SidType::WellKnownGroup};
            return net_status::Success;
        }
        const std::optional<SidRef> found = d_->FindSid(sid.text);
        if (!found || !d_->Knows(t, found->machine))
            return net_status::NoneMapped;
        const Machine& m = d_->machines[static_cast<std::size_t>(found->machine)];
        const AccountRef a{found->kind, found->index};
        const SidType type = a.kind == Kind::User    ? SidType::User
                             : a.kind == Kind::Group ? SidType::Group
                                                     : SidType::Alias;
        name = {d_->NameOf(m, a), m.domain, type};
        return net_status::Success;
    });
}

NetStatus SampleDirectory::GetPrimaryDomainInfo(const std::string& server,
                                                PrimaryDomainInfo& info) {
    info = PrimaryDomainInfo{};
    return d_->Run(NetCall::GetPrimaryDomainInfo, server, nullptr, [&]() -> NetStatus {
        const Target t = d_->Resolve(server);
        if (!t.found)
            return net_status::BadNetPath;
        const bool workstation = t.local;
        if (t.machine >= 0 && d_->machines[static_cast<std::size_t>(t.machine)].controller) {
            info = {MachineRole::PrimaryDomainController,
                    d_->machines[static_cast<std::size_t>(t.machine)].domain};
            return net_status::Success;
        }
        // A machine belongs to the first domain it knows; one that knows none, to a workgroup.
        for (int index : d_->Extra(t)) {
            const Machine& m = d_->machines[static_cast<std::size_t>(index)];
            if (m.controller) {
                info = {workstation ? MachineRole::MemberWorkstation : MachineRole::MemberServer,
                        m.domain};
                return net_status::Success;
            }
        }
        info = {workstation ? MachineRole::StandaloneWorkstation : MachineRole::StandaloneServer,
                "WORKGROUP"};
        return net_status::Success;
    });
}

} // namespace kolmaro
