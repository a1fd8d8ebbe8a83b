#include "sample/SampleDirectory.h"

#include "sample/SampleDirectoryState.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace kolmaro {

namespace sample {

namespace {

std::uint32_t Fnv1a(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// A stable machine SID for a machine whose file gives none.
std::string DerivedSid(const std::string& name) {
    const std::string key = Fold(name);
    return "S-1-5-21-" + std::to_string(Fnv1a("a" + key) & 0x7FFFFFFF) + "-" +
           std::to_string(Fnv1a("b" + key) & 0x7FFFFFFF) + "-" +
           std::to_string(Fnv1a("c" + key) & 0x7FFFFFFF);
}

constexpr WellKnown WellKnownAccounts[] = {
    {"S-1-1-0", "Everyone", ""},
    {"S-1-3-0", "CREATOR OWNER", ""},
    {"S-1-5-2", "NETWORK", "NT AUTHORITY"},
    {"S-1-5-4", "INTERACTIVE", "NT AUTHORITY"},
    {"S-1-5-11", "Authenticated Users", "NT AUTHORITY"},
    {"S-1-5-18", "SYSTEM", "NT AUTHORITY"},
    {"S-1-5-19", "LOCAL SERVICE", "NT AUTHORITY"},
    {"S-1-5-20", "NETWORK SERVICE", "NT AUTHORITY"},
};

} // namespace

bool IsSidText(std::string_view s) {
    static const QRegularExpression re(QStringLiteral("^S-1(-[0-9]+)+$"));
    return re.match(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))).hasMatch();
}

const WellKnown* FindWellKnownSid(std::string_view sid) {
    for (const WellKnown& w : WellKnownAccounts)
        if (sid == w.sid)
            return &w;
    return nullptr;
}

const WellKnown* FindWellKnownName(std::string_view domain, std::string_view account,
                                   bool anyDomain) {
    const std::string a = Fold(account);
    const std::string d = Fold(domain);
    for (const WellKnown& w : WellKnownAccounts)
        if (Fold(w.account) == a && (anyDomain || Fold(w.domain) == d))
            return &w;
    return nullptr;
}

const std::vector<int> State::NoTrusts;

} // namespace sample

using namespace sample;

const char* NetCallName(NetCall call) {
    switch (call) {
    case NetCall::GroupEnum:
        return "NetGroupEnum";
    case NetCall::LocalGroupEnum:
        return "NetLocalGroupEnum";
    case NetCall::GroupGetUsers:
        return "NetGroupGetUsers";
    case NetCall::LocalGroupGetMembers:
        return "NetLocalGroupGetMembers";
    case NetCall::UserGetInfo:
        return "NetUserGetInfo";
    case NetCall::UserGetGroups:
        return "NetUserGetGroups";
    case NetCall::UserGetLocalGroups:
        return "NetUserGetLocalGroups";
    case NetCall::GetDCName:
        return "NetGetDCName";
    case NetCall::LookupAccountSid:
        return "LookupAccountSid";
    case NetCall::GetPrimaryDomainInfo:
        return "DsRoleGetPrimaryDomainInformation";
    case NetCall::GroupGetMemberGroups:
        return "NetGroupGetUsers (member groups)";
    }
    return "?";
}

SampleDirectory::SampleDirectory() : d_(std::make_unique<Impl>()) {}
SampleDirectory::~SampleDirectory() = default;
SampleDirectory::SampleDirectory(SampleDirectory&&) noexcept = default;
SampleDirectory& SampleDirectory::operator=(SampleDirectory&&) noexcept = default;

// ---- Building ------------------------------------------------------------------------------

void SampleDirectory::AddDomain(const std::string& name, const std::string& controller,
                                const std::string& sid) {
    Machine m;
    m.controller = true;
    m.computer = std::string(StripBackslashes(controller));
    m.domain = name;
    m.controllerText = "\\\\" + m.computer;
    m.sid = sid.empty() ? DerivedSid(name) : sid;
    if (Fold(name) == Fold(m.computer))
        d_->AddMachine(std::move(m), {name});
    else
        d_->AddMachine(std::move(m), {name, controller});
}

void SampleDirectory::AddServer(const std::string& name, const std::string& sid) {
    Machine m;
    m.computer = std::string(StripBackslashes(name));
    // A server's accounts carry its name upper-cased (letters a-z only), as the platform writes it.
    m.domain = AsciiUpper(m.computer);
    m.sid = sid.empty() ? DerivedSid(m.computer) : sid;
    d_->AddMachine(std::move(m), {name});
}

void SampleDirectory::AddTrust(const std::string& machine, const std::string& domain) {
    const int m = d_->MachineIndex(machine);
    const int dom = d_->MachineIndex(domain);
    std::vector<int>& trusts = d_->machines[static_cast<std::size_t>(m)].trusts;
    if (m != dom && std::find(trusts.begin(), trusts.end(), dom) == trusts.end())
        trusts.push_back(dom);
}

void SampleDirectory::SetLocalComputer(const std::optional<std::string>& machine,
                                       const std::optional<std::vector<std::string>>& domains) {
    std::optional<int> m;
    if (machine)
        m = d_->MachineIndex(*machine);
    std::optional<std::vector<int>> doms;
    if (domains) {
        doms.emplace();
        for (const std::string& dom : *domains)
            doms->push_back(d_->MachineIndex(dom));
    }
    d_->localMachine = m;
    d_->localDomains = std::move(doms);
}

void SampleDirectory::AddUser(const std::string& machine, UserInfo3 user) {
    const int mi = d_->MachineIndex(machine);
    Machine& m = d_->machines[static_cast<std::size_t>(mi)];
    if (user.name.empty())
        Misuse("an account name is empty");
    const int index = static_cast<int>(m.users.size());
    user.user_id = d_->AddAccount(mi, Kind::User, index, user.name, user.user_id);
    m.users.push_back(std::move(user));
    m.groupsOfUser.emplace_back();
}

void SampleDirectory::AddGroup(const std::string& machine, const std::string& group,
                               std::uint32_t rid) {
    const int mi = d_->MachineIndex(machine);
    Machine& m = d_->machines[static_cast<std::size_t>(mi)];
    if (group.empty())
        Misuse("the group name \"\" is empty or used twice on " + m.domain);
    const int index = static_cast<int>(m.groups.size());
    rid = d_->AddAccount(mi, Kind::Group, index, group, rid);
    m.groups.push_back({group, rid, {}, {}});
}

void SampleDirectory::AddGroupMember(const std::string& machine, const std::string& group,
                                     const std::string& user) {
    d_->AddGroupMembers(d_->MachineIndex(machine), group, std::span(&user, 1));
}

void SampleDirectory::AddLocalGroup(const std::string& machine, const std::string& group,
                                    std::uint32_t rid) {
    const int mi = d_->MachineIndex(machine);
    Machine& m = d_->machines[static_cast<std::size_t>(mi)];
    if (group.empty())
        Misuse("the group name \"\" is empty or used twice on " + m.domain);
    const int index = static_cast<int>(m.localGroups.size());
    rid = d_->AddAccount(mi, Kind::LocalGroup, index, group, rid);
    m.localGroups.push_back({group, rid, {}});
}

Sid SampleDirectory::SidOf(const std::string& machine, const std::string& account) const {
    const Machine& m = d_->machines[static_cast<std::size_t>(d_->MachineIndex(machine))];
    if (const AccountRef* a = d_->FindAccount(m, account))
        return {m.SidOf(d_->RidOf(m, *a))};
    if (const WellKnown* w = FindWellKnownName({}, account, true))
        return {w->sid};
    Misuse("no account \"" + account + "\" on " + m.domain);
}

void SampleDirectory::AddLocalGroupMember(const std::string& machine, const std::string& group,
                                          const std::string& member) {
    Machine& m = d_->machines[static_cast<std::size_t>(d_->MachineIndex(machine))];
    const AccountRef* g = d_->FindAccount(m, group);
    if (g == nullptr || g->kind != Kind::LocalGroup)
        Misuse("no local group \"" + group + "\" on " + m.domain);

    std::string sid;
    const Machine* owner = &m;
    std::string account = member;
    bool explicitDomain = false;
    if (member.starts_with("S-1-")) {
        if (!IsSidText(member))
            Misuse("\"" + member + "\" is not a SID");
        sid = member;
    } else {
        const std::size_t slash = member.find('\\');
        if (slash != std::string::npos) {
            explicitDomain = true;
            account = member.substr(slash + 1);
            const std::string domain = member.substr(0, slash);
            const auto it = d_->byName.find(Fold(domain));
            owner = it == d_->byName.end() || domain.empty()
                        ? nullptr
                        : &d_->machines[static_cast<std::size_t>(it->second)];
            if (owner == nullptr) {
                if (const WellKnown* w = FindWellKnownName(domain, account, false))
                    sid = w->sid;
                else
                    Misuse("no account \"" + member + "\" for the local group \"" + group + "\"");
            }
        }
        if (owner != nullptr) {
            const AccountRef* a = d_->FindAccount(*owner, account);
            if (a != nullptr && a->kind == Kind::LocalGroup)
                Misuse("the local group \"" + account + "\" cannot be a member of \"" + group +
                       "\"");
            if (a != nullptr)
                sid = owner->SidOf(d_->RidOf(*owner, *a));
            else if (const WellKnown* w =
                         explicitDomain ? nullptr : FindWellKnownName({}, account, true))
                sid = w->sid;
            else
                Misuse("no account \"" + member + "\" for the local group \"" + group + "\"");
        }
    }
    std::vector<int>& of = m.localGroupsOfSid[sid];
    if (std::binary_search(of.begin(), of.end(), g->index))
        Misuse("\"" + member + "\" is a member of \"" + group + "\" twice");
    InsertSorted(of, g->index);
    m.localGroups[static_cast<std::size_t>(g->index)].members.push_back({sid});
}

// ---- Faults and the call log ---------------------------------------------------------------

void SampleDirectory::InjectFault(NetCall call, NetStatus status, FaultWhen when) {
    d_->faults.push_back(
        {call, status, std::move(when), d_->totals[static_cast<std::size_t>(call)]});
}

void SampleDirectory::InjectDelay(NetCall call, std::chrono::milliseconds delay, FaultWhen when) {
    d_->delays.push_back({call, net_status::Success, std::move(when),
                          d_->totals[static_cast<std::size_t>(call)], delay});
}

void SampleDirectory::ClearFaults() {
    d_->faults.clear();
    d_->delays.clear();
}

void SampleDirectory::SetCallLogEnabled(bool enabled) {
    d_->logEnabled = enabled;
}

const std::vector<NetCallRecord>& SampleDirectory::CallLog() const {
    return d_->log;
}

std::size_t SampleDirectory::CallCount(NetCall call) const {
    return d_->counts[static_cast<std::size_t>(call)];
}

void SampleDirectory::ClearCallLog() {
    d_->log.clear();
    d_->counts.fill(0);
}

} // namespace kolmaro
