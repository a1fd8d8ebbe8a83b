#include "sample/SampleDirectory.h"

#include "netapi/CallWait.h"
#include "base/LocalTime.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// The resource lives in this static library; registering it here makes it available to every
// program that links the library, whatever the linker keeps.
static void InitSampleResource() {
    Q_INIT_RESOURCE(sample_directory);
}

namespace kolmaro {

namespace {

constexpr std::uint32_t UF_SCRIPT = 0x0001;
constexpr std::uint32_t UF_NORMAL_ACCOUNT = 0x0200;
constexpr std::uint32_t UF_WORKSTATION_TRUST_ACCOUNT = 0x1000;
constexpr std::uint32_t DOMAIN_GROUP_RID_USERS = 513;
constexpr std::uint32_t DOMAIN_GROUP_RID_COMPUTERS = 515;
constexpr std::uint32_t LG_INCLUDE_INDIRECT = 0x0001;
constexpr std::uint32_t FirstFreeRid = 1000;

// Names compare as the platform compares them: case-insensitively, by upper case.
std::string Fold(std::string_view s) {
    std::string out(s);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    if (ascii)
        return out;
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

std::string_view StripBackslashes(std::string_view s) {
    if (s.starts_with("\\\\"))
        s.remove_prefix(2);
    return s;
}

bool IsSidText(std::string_view s) {
    static const QRegularExpression re(QStringLiteral("^S-1(-[0-9]+)+$"));
    return re.match(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))).hasMatch();
}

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

struct WellKnown {
    const char* sid;
    const char* account;
    const char* domain;
};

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

const WellKnown* FindWellKnownSid(std::string_view sid) {
    for (const WellKnown& w : WellKnownAccounts)
        if (sid == w.sid)
            return &w;
    return nullptr;
}

// The well-known account of that name, in `domain` unless `anyDomain`.
const WellKnown* FindWellKnownName(std::string_view domain, std::string_view account,
                                   bool anyDomain) {
    const std::string a = Fold(account);
    const std::string d = Fold(domain);
    for (const WellKnown& w : WellKnownAccounts)
        if (Fold(w.account) == a && (anyDomain || Fold(w.domain) == d))
            return &w;
    return nullptr;
}

enum class Kind { User, Group, LocalGroup };

struct AccountRef {
    Kind kind;
    int index;
};

struct Group {
    std::string name;
    std::uint32_t rid;
    std::vector<int> members; // user indices
};

struct LocalGroup {
    std::string name;
    std::uint32_t rid;
    std::vector<Sid> members;
};

struct Machine {
    bool controller = false;
    std::string computer;       // computer name, without backslashes
    std::string domain;         // domain of its accounts: the domain name, or the server name
    std::string foldedDomain;   // upper-cased
    std::string controllerText; // "\\DC1", as the controller lookup gives it
    std::string sid;
    std::vector<int> trusts; // controllers whose domains it knows

    std::vector<UserInfo3> users;
    std::vector<Group> groups;
    std::vector<LocalGroup> localGroups;
    std::unordered_map<std::string, AccountRef> accounts;               // folded name
    std::vector<std::vector<int>> groupsOfUser;                         // sorted group indices
    std::unordered_map<std::string, std::vector<int>> localGroupsOfSid; // sorted indices
    std::unordered_set<std::uint32_t> rids;
    std::uint32_t nextRid = FirstFreeRid;

    std::string SidOf(std::uint32_t rid) const { return sid + "-" + std::to_string(rid); }
};

struct SidRef {
    int machine;
    Kind kind;
    int index;
};

struct Fault {
    NetCall call;
    NetStatus status;
    FaultWhen when;
    std::uint64_t base;
    std::chrono::milliseconds delay{0}; // for delays; status unused
};

// Where the server argument leads.
struct Target {
    bool found = false;
    int machine = -1; // -1: the local computer, which holds no accounts
    bool local = false;
};

template <class T> void InsertSorted(std::vector<T>& v, T value) {
    v.insert(std::lower_bound(v.begin(), v.end(), value), value);
}

[[noreturn]] void Misuse(const std::string& what) {
    throw std::invalid_argument(what);
}

} // namespace

struct SampleDirectory::Impl {
    std::vector<Machine> machines;
    std::unordered_map<std::string, int> byName; // folded computer and domain names
    std::unordered_map<std::string, SidRef> bySid;
    std::unordered_set<std::string> machineSids;
    std::optional<int> localMachine;
    std::optional<std::vector<int>> localDomains;

    std::vector<Fault> faults;
    std::vector<Fault> delays;
    std::array<std::uint64_t, NetCallKinds> totals{}; // never reset: faults count from these
    std::array<std::size_t, NetCallKinds> counts{};
    std::vector<NetCallRecord> log;
    bool logEnabled = true;

    static const std::vector<int> NoTrusts;

    Target Resolve(const std::string& server) const {
        Target t;
        if (server.empty()) {
            t.found = true;
            t.local = true;
            t.machine = localMachine.value_or(-1);
            return t;
        }
        const std::string_view name = StripBackslashes(server);
        if (name.empty())
            return t;
        const auto it = byName.find(Fold(name));
        if (it == byName.end())
            return t;
        t.found = true;
        t.machine = it->second;
        t.local = localMachine && *localMachine == it->second;
        return t;
    }

    // The machine a data call addresses, or null when the server argument leads nowhere.
    const Machine* MachineAt(const std::string& server) const {
        const Target t = Resolve(server);
        return t.found && t.machine >= 0 ? &machines[static_cast<std::size_t>(t.machine)] : nullptr;
    }

    const std::vector<int>& Extra(const Target& t) const {
        if (t.local && localDomains)
            return *localDomains;
        return t.machine >= 0 ? machines[static_cast<std::size_t>(t.machine)].trusts : NoTrusts;
    }

    bool Knows(const Target& t, int machine) const {
        if (machine == t.machine)
            return true;
        const std::vector<int>& extra = Extra(t);
        return std::find(extra.begin(), extra.end(), machine) != extra.end();
    }

    int MachineIndex(const std::string& name) const {
        const std::string_view n = StripBackslashes(name);
        const auto it = byName.find(Fold(n));
        if (n.empty() || it == byName.end())
            Misuse("no domain or server named \"" + name + "\"");
        return it->second;
    }

    void AddName(const std::string& name, int machine) {
        const std::string key = Fold(StripBackslashes(name));
        if (key.empty())
            Misuse("a machine name is empty");
        if (!byName.emplace(key, machine).second)
            Misuse("the name \"" + name + "\" is used twice");
    }

    void AddMachine(Machine m, const std::vector<std::string>& names) {
        if (!IsSidText(m.sid))
            Misuse("\"" + m.sid + "\" is not a SID");
        if (machineSids.contains(m.sid))
            Misuse("the SID " + m.sid + " is used twice");
        const int index = static_cast<int>(machines.size());
        for (const std::string& n : names)
            AddName(n, index);
        machineSids.insert(m.sid);
        m.foldedDomain = Fold(m.domain);
        machines.push_back(std::move(m));
    }

    std::uint32_t TakeRid(Machine& m, std::uint32_t rid, const std::string& name) {
        if (rid == 0) {
            while (m.rids.contains(m.nextRid))
                ++m.nextRid;
            rid = m.nextRid;
        } else if (m.rids.contains(rid)) {
            Misuse("the RID " + std::to_string(rid) + " of \"" + name + "\" is used twice");
        }
        m.rids.insert(rid);
        if (rid >= m.nextRid)
            m.nextRid = rid + 1;
        return rid;
    }

    void AddAccount(int machine, Kind kind, int index, const std::string& name, std::uint32_t rid) {
        Machine& m = machines[static_cast<std::size_t>(machine)];
        if (name.empty())
            Misuse("an account name is empty");
        if (!m.accounts.emplace(Fold(name), AccountRef{kind, index}).second)
            Misuse("the account name \"" + name + "\" is used twice on " + m.domain);
        bySid.emplace(m.SidOf(rid), SidRef{machine, kind, index});
    }

    const AccountRef* FindAccount(const Machine& m, const std::string& name) const {
        const auto it = m.accounts.find(Fold(name));
        return it == m.accounts.end() ? nullptr : &it->second;
    }

    std::uint32_t RidOf(const Machine& m, const AccountRef& a) const {
        const auto i = static_cast<std::size_t>(a.index);
        switch (a.kind) {
        case Kind::User:
            return m.users[i].user_id;
        case Kind::Group:
            return m.groups[i].rid;
        case Kind::LocalGroup:
            return m.localGroups[i].rid;
        }
        return 0;
    }

    const std::string& NameOf(const Machine& m, const AccountRef& a) const {
        const auto i = static_cast<std::size_t>(a.index);
        switch (a.kind) {
        case Kind::User:
            return m.users[i].name;
        case Kind::Group:
            return m.groups[i].name;
        case Kind::LocalGroup:
            break;
        }
        return m.localGroups[i].name;
    }

    // The first of `list` that matches this call.
    static const Fault* Matching(const std::vector<Fault>& list, NetCall call,
                                 const std::string& server, const std::string* argument,
                                 std::uint64_t number) {
        for (const Fault& f : list) {
            if (f.call != call)
                continue;
            if (f.when.argument && (argument == nullptr || *f.when.argument != *argument))
                continue;
            if (f.when.server && *f.when.server != server)
                continue;
            if (f.when.nth && number - f.base != static_cast<std::uint64_t>(*f.when.nth))
                continue;
            return &f;
        }
        return nullptr;
    }

    // Counts, logs and answers one call: an injected fault, or what `body` finds.
    template <class Body>
    NetStatus Run(NetCall call, const std::string& server, const std::string* argument,
                  Body&& body) {
        const auto k = static_cast<std::size_t>(call);
        ++counts[k];
        const std::uint64_t number = ++totals[k];
        NetStatus status = net_status::Success;
        if (const Fault* d =
                delays.empty() ? nullptr : Matching(delays, call, server, argument, number))
            status = StatusOfWait(PauseCall(d->delay));
        // A wait that did not end with an answer is the call's answer.
        if (status == net_status::Success) {
            if (const Fault* f =
                    faults.empty() ? nullptr : Matching(faults, call, server, argument, number))
                status = f->status;
            else
                status = body();
        }
        if (logEnabled)
            log.push_back({call, server, argument ? *argument : std::string(), status});
        return status;
    }

    // Run() for a call answered by one machine at one information level: an unknown server is
    // 53, another level 124, before `body` sees the machine.
    template <class Body>
    NetStatus RunOnMachine(NetCall call, const std::string& server, const std::string* argument,
                           bool levelSupported, Body&& body) {
        return Run(call, server, argument, [&]() -> NetStatus {
            const Machine* m = MachineAt(server);
            if (m == nullptr)
                return net_status::BadNetPath;
            if (!levelSupported)
                return net_status::InvalidLevel;
            return body(*m);
        });
    }
};

const std::vector<int> SampleDirectory::Impl::NoTrusts;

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
    m.domain = m.computer;
    for (char& c : m.domain)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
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
    if (d_->FindAccount(m, user.name) != nullptr)
        Misuse("the account name \"" + user.name + "\" is used twice on " + m.domain);
    user.user_id = d_->TakeRid(m, user.user_id, user.name);
    const int index = static_cast<int>(m.users.size());
    const std::string name = user.name;
    const std::uint32_t rid = user.user_id;
    m.users.push_back(std::move(user));
    m.groupsOfUser.emplace_back();
    d_->AddAccount(mi, Kind::User, index, name, rid);
}

void SampleDirectory::AddGroup(const std::string& machine, const std::string& group,
                               std::uint32_t rid) {
    const int mi = d_->MachineIndex(machine);
    Machine& m = d_->machines[static_cast<std::size_t>(mi)];
    if (group.empty() || d_->FindAccount(m, group) != nullptr)
        Misuse("the group name \"" + group + "\" is empty or used twice on " + m.domain);
    rid = d_->TakeRid(m, rid, group);
    const int index = static_cast<int>(m.groups.size());
    m.groups.push_back({group, rid, {}});
    d_->AddAccount(mi, Kind::Group, index, group, rid);
}

void SampleDirectory::AddGroupMember(const std::string& machine, const std::string& group,
                                     const std::string& user) {
    Machine& m = d_->machines[static_cast<std::size_t>(d_->MachineIndex(machine))];
    const AccountRef* g = d_->FindAccount(m, group);
    if (g == nullptr || g->kind != Kind::Group)
        Misuse("no global group \"" + group + "\" on " + m.domain);
    const AccountRef* u = d_->FindAccount(m, user);
    if (u == nullptr || u->kind != Kind::User)
        Misuse("no user \"" + user + "\" on " + m.domain + " to put into \"" + group + "\"");
    std::vector<int>& of = m.groupsOfUser[static_cast<std::size_t>(u->index)];
    if (std::binary_search(of.begin(), of.end(), g->index))
        Misuse("\"" + user + "\" is a member of \"" + group + "\" twice");
    InsertSorted(of, g->index);
    m.groups[static_cast<std::size_t>(g->index)].members.push_back(u->index);
}

void SampleDirectory::AddLocalGroup(const std::string& machine, const std::string& group,
                                    std::uint32_t rid) {
    const int mi = d_->MachineIndex(machine);
    Machine& m = d_->machines[static_cast<std::size_t>(mi)];
    if (group.empty() || d_->FindAccount(m, group) != nullptr)
        Misuse("the group name \"" + group + "\" is empty or used twice on " + m.domain);
    rid = d_->TakeRid(m, rid, group);
    const int index = static_cast<int>(m.localGroups.size());
    m.localGroups.push_back({group, rid, {}});
    d_->AddAccount(mi, Kind::LocalGroup, index, group, rid);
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

// ---- The calls -----------------------------------------------------------------------------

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
        if (const auto it = d_->bySid.find(m.SidOf(record.primary_group_id));
            it != d_->bySid.end() && it->second.kind == Kind::Group &&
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
        const auto it = d_->bySid.find(sid.text);
        if (it == d_->bySid.end() || !d_->Knows(t, it->second.machine))
            return net_status::NoneMapped;
        const Machine& m = d_->machines[static_cast<std::size_t>(it->second.machine)];
        const AccountRef a{it->second.kind, it->second.index};
        const SidType type = a.kind == Kind::User    ? SidType::User
                             : a.kind == Kind::Group ? SidType::Group
                                                     : SidType::Alias;
        name = {d_->NameOf(m, a), m.domain, type};
        return net_status::Success;
    });
}

// ---- Loading -------------------------------------------------------------------------------

namespace {

// Reads one file into a directory; every error names the file, the place and the field.
class Loader {
public:
    Loader(SampleDirectory& dir, const QString& source) : dir_(dir), source_(source) {}

    void Load(const QByteArray& json) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
        if (err.error != QJsonParseError::NoError)
            throw std::runtime_error(source_.toStdString() + ": JSON error at " +
                                     LineAndColumn(json, err.offset) + ": " +
                                     err.errorString().toStdString());
        if (!doc.isObject())
            Fail("the file", "the top level must be an object");
        const QJsonObject top = doc.object();
        CheckKeys(top, {"local_computer", "domains", "servers"}, "the file");

        // Machines first, so that trusts and local-group members can name any of them.
        struct Entry {
            QJsonObject obj;
            std::string where;
            std::string name;
        };
        std::vector<Entry> entries;
        const QJsonArray domains = ArrayField(top, "domains", "the file");
        for (qsizetype i = 0; i < domains.size(); ++i) {
            const std::string where = "domains[" + std::to_string(i) + "]";
            const QJsonObject d = ObjectAt(domains, i, where);
            CheckKeys(d, {"name", "controller", "sid", "trusts", "users", "groups", "local_groups"},
                      where);
            const std::string name = TextField(d, "name", where, true);
            const std::string at = where + " (" + name + ")";
            const std::string controller = TextField(d, "controller", at, true);
            const std::string sid = TextField(d, "sid", at, false);
            Do(at, [&] { dir_.AddDomain(name, controller, sid); });
            entries.push_back({d, at, name});
            domainNames_.push_back(name);
        }
        const QJsonArray servers = ArrayField(top, "servers", "the file");
        for (qsizetype i = 0; i < servers.size(); ++i) {
            const std::string where = "servers[" + std::to_string(i) + "]";
            const QJsonObject s = ObjectAt(servers, i, where);
            CheckKeys(s, {"name", "sid", "trusts", "users", "groups", "local_groups"}, where);
            const std::string name = TextField(s, "name", where, true);
            const std::string at = where + " (" + name + ")";
            const std::string sid = TextField(s, "sid", at, false);
            Do(at, [&] { dir_.AddServer(name, sid); });
            entries.push_back({s, at, name});
        }

        for (const Entry& e : entries)
            LoadAccounts(e.obj, e.name, e.where);
        for (const Entry& e : entries) {
            for (const std::string& t : TextList(e.obj, "trusts", e.where))
                Do(e.where + ", trusts", [&] { dir_.AddTrust(e.name, t); });
            LoadLocalGroupMembers(e.obj, e.name, e.where);
        }

        if (top.contains("local_computer"))
            LoadLocalComputer(top.value("local_computer"));
        else
            Do("local_computer", [&] { dir_.SetLocalComputer(std::nullopt, domainNames_); });
    }

private:
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw std::runtime_error(source_.toStdString() + ": " + where + ": " + what);
    }

    template <class F> void Do(const std::string& where, F&& f) const {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            Fail(where, e.what());
        }
    }

    static std::string Describe(const QJsonValue& v) {
        switch (v.type()) {
        case QJsonValue::String:
            return "\"" + v.toString().toStdString() + "\"";
        case QJsonValue::Double:
            return QString::number(v.toDouble(), 'g', 17).toStdString();
        case QJsonValue::Bool:
            return v.toBool() ? "true" : "false";
        case QJsonValue::Null:
            return "null";
        case QJsonValue::Array:
            return "an array";
        case QJsonValue::Object:
            return "an object";
        case QJsonValue::Undefined:
            break;
        }
        return "nothing";
    }

    void CheckKeys(const QJsonObject& o, std::initializer_list<const char*> allowed,
                   const std::string& where) const {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const char* a) { return key == QLatin1String(a); }))
                Fail(where, "unknown field \"" + key.toStdString() + "\"");
        }
    }

    std::string TextField(const QJsonObject& o, const char* key, const std::string& where,
                          bool required) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required)
                Fail(where, std::string("the field \"") + key + "\" is missing");
            return {};
        }
        if (!v.isString())
            Fail(where, std::string("field \"") + key + "\": expected a text, got " + Describe(v));
        return v.toString().toStdString();
    }

    QJsonArray ArrayField(const QJsonObject& o, const char* key, const std::string& where) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            Fail(where,
                 std::string("field \"") + key + "\": expected an array, got " + Describe(v));
        return v.toArray();
    }

    QJsonObject ObjectAt(const QJsonArray& a, qsizetype i, const std::string& where) const {
        const QJsonValue v = a.at(i);
        if (!v.isObject())
            Fail(where, "expected an object, got " + Describe(v));
        return v.toObject();
    }

    std::vector<std::string> TextList(const QJsonObject& o, const char* key,
                                      const std::string& where) const {
        std::vector<std::string> out;
        const QJsonArray a = ArrayField(o, key, where);
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a.at(i).isString())
                Fail(where, std::string("field \"") + key + "\"[" + std::to_string(i) +
                                "]: expected a text, got " + Describe(a.at(i)));
            out.push_back(a.at(i).toString().toStdString());
        }
        return out;
    }

    std::uint32_t Number(const QJsonValue& v, const std::string& where,
                         const std::string& field) const {
        const double x = v.toDouble(-1);
        if (!v.isDouble() || x < 0 || x > 4294967295.0 || std::floor(x) != x)
            Fail(where, "field \"" + field +
                            "\": expected a whole number from 0 to 4294967295, got " + Describe(v));
        return static_cast<std::uint32_t>(x);
    }

    std::uint32_t Time(const QJsonValue& v, bool expiry, const std::string& where,
                       const std::string& field) const {
        if (v.isDouble())
            return Number(v, where, field);
        const QString s = v.toString();
        if (v.isString() && s == QLatin1String("never"))
            return expiry ? TIMEQ_FOREVER : 0;
        static const QRegularExpression re(QStringLiteral(
            R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?(Z|[+-]\d{2}:?\d{2})?)?$)"));
        const QRegularExpressionMatch match = re.match(s);
        auto bad = [&](const char* why) {
            Fail(where, "field \"" + field + "\": " + why + ", got " + Describe(v));
        };
        if (!v.isString() || !match.hasMatch())
            bad("expected seconds since 1970, \"never\" or a date-time like "
                "\"2024-03-04T08:15:00Z\"");
        const int year = match.captured(1).toInt();
        const int month = match.captured(2).toInt();
        const int day = match.captured(3).toInt();
        const int hour = match.captured(4).toInt();
        const int minute = match.captured(5).toInt();
        const int second = match.captured(6).toInt();
        const QDate date(year, month, day);
        if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
            bad("no such date or time");
        std::int64_t seconds = 0;
        const QString zone = match.captured(7);
        if (zone.isEmpty()) {
            seconds = FromLocalCivilTime(CivilTime{year, month, day, hour, minute, second, 0});
        } else {
            seconds = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + hour * 3600 +
                      minute * 60 + second;
            if (zone != QLatin1String("Z")) {
                QString digits = zone.mid(1);
                digits.remove(QLatin1Char(':'));
                const int offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
                seconds -= zone[0] == QLatin1Char('+') ? offset : -offset;
            }
        }
        if (seconds < 0 || seconds > 0xFFFFFFFFLL)
            bad("outside the years 1970 to 2106 that the platform's field holds");
        return static_cast<std::uint32_t>(seconds);
    }

    std::uint32_t Age(const QJsonValue& v, const std::string& where) const {
        if (!v.isObject())
            return Number(v, where, "password_age");
        const QJsonObject o = v.toObject();
        const std::string at = where + ", field \"password_age\"";
        CheckKeys(o, {"days", "hours", "minutes", "seconds"}, at);
        double total = 0;
        for (const auto& [key, unit] : {std::pair{"days", 86400}, std::pair{"hours", 3600},
                                        std::pair{"minutes", 60}, std::pair{"seconds", 1}})
            if (o.contains(QLatin1String(key)))
                total += double(Number(o.value(QLatin1String(key)), at, key)) * unit;
        if (total > 4294967295.0)
            Fail(at, "more seconds than the platform's field holds");
        return static_cast<std::uint32_t>(total);
    }

    UserInfo3 User(const QJsonObject& o, const std::string& where) const {
        UserInfo3 u;
        u.name = TextField(o, "name", where, true);
        const std::string at = where + " (" + u.name + ")";
        const bool computer = u.name.ends_with('$');
        u.flags = UF_SCRIPT | (computer ? UF_WORKSTATION_TRUST_ACCOUNT : UF_NORMAL_ACCOUNT);
        u.primary_group_id = computer ? DOMAIN_GROUP_RID_COMPUTERS : DOMAIN_GROUP_RID_USERS;
        u.priv = 1;
        const std::pair<const char*, std::string UserInfo3::*> texts[] = {
            {"home_dir", &UserInfo3::home_dir},
            {"comment", &UserInfo3::comment},
            {"script_path", &UserInfo3::script_path},
            {"full_name", &UserInfo3::full_name},
            {"usr_comment", &UserInfo3::usr_comment},
            {"profile", &UserInfo3::profile},
            {"home_dir_drive", &UserInfo3::home_dir_drive},
        };
        const std::pair<const char*, std::uint32_t UserInfo3::*> numbers[] = {
            {"priv", &UserInfo3::priv},
            {"flags", &UserInfo3::flags},
            {"bad_pw_count", &UserInfo3::bad_pw_count},
            {"num_logons", &UserInfo3::num_logons},
            {"password_expired", &UserInfo3::password_expired},
            {"user_id", &UserInfo3::user_id},
            {"primary_group_id", &UserInfo3::primary_group_id},
        };
        const std::pair<const char*, std::uint32_t UserInfo3::*> times[] = {
            {"last_logon", &UserInfo3::last_logon},
            {"last_logoff", &UserInfo3::last_logoff},
            {"acct_expires", &UserInfo3::acct_expires},
        };
        std::uint32_t extraFlags = 0;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            const QJsonValue v = it.value();
            auto is = [&](const char* k) { return key == k; };
            if (is("name"))
                continue;
            if (is("password_age")) {
                u.password_age = Age(v, at);
                continue;
            }
            if (is("disabled") || is("locked_out")) {
                if (!v.isBool())
                    Fail(at, "field \"" + key + "\": expected true or false, got " + Describe(v));
                if (v.toBool())
                    extraFlags |= is("disabled") ? UF_ACCOUNTDISABLE : UF_LOCKOUT;
                continue;
            }
            bool known = false;
            for (const auto& [k, member] : texts)
                if (is(k)) {
                    if (!v.isString())
                        Fail(at, "field \"" + key + "\": expected a text, got " + Describe(v));
                    u.*member = v.toString().toStdString();
                    known = true;
                }
            for (const auto& [k, member] : numbers)
                if (is(k)) {
                    u.*member = Number(v, at, key);
                    known = true;
                }
            for (const auto& [k, member] : times)
                if (is(k)) {
                    u.*member = Time(v, is("acct_expires"), at, key);
                    known = true;
                }
            if (!known)
                Fail(at, "unknown field \"" + key + "\"");
        }
        u.flags |= extraFlags;
        return u;
    }

    std::uint32_t Rid(const QJsonObject& o, const std::string& where) const {
        return o.contains(QLatin1String("rid"))
                   ? Number(o.value(QLatin1String("rid")), where, "rid")
                   : 0;
    }

    void LoadAccounts(const QJsonObject& m, const std::string& machine, const std::string& where) {
        const QJsonArray users = ArrayField(m, "users", where);
        for (qsizetype i = 0; i < users.size(); ++i) {
            const std::string at = where + ", users[" + std::to_string(i) + "]";
            UserInfo3 u = User(ObjectAt(users, i, at), at);
            Do(at, [&] { dir_.AddUser(machine, std::move(u)); });
        }
        const QJsonArray groups = ArrayField(m, "groups", where);
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const std::string w = where + ", groups[" + std::to_string(i) + "]";
            const QJsonObject g = ObjectAt(groups, i, w);
            CheckKeys(g, {"name", "rid", "members"}, w);
            const std::string name = TextField(g, "name", w, true);
            const std::string at = w + " (" + name + ")";
            const std::uint32_t rid = Rid(g, at);
            Do(at, [&] { dir_.AddGroup(machine, name, rid); });
            for (const std::string& member : TextList(g, "members", at))
                Do(at, [&] { dir_.AddGroupMember(machine, name, member); });
        }
        const QJsonArray locals = ArrayField(m, "local_groups", where);
        for (qsizetype i = 0; i < locals.size(); ++i) {
            const std::string w = where + ", local_groups[" + std::to_string(i) + "]";
            const QJsonObject g = ObjectAt(locals, i, w);
            CheckKeys(g, {"name", "rid", "members"}, w);
            const std::string name = TextField(g, "name", w, true);
            const std::string at = w + " (" + name + ")";
            const std::uint32_t rid = Rid(g, at);
            Do(at, [&] { dir_.AddLocalGroup(machine, name, rid); });
        }
    }

    void LoadLocalGroupMembers(const QJsonObject& m, const std::string& machine,
                               const std::string& where) {
        const QJsonArray locals = ArrayField(m, "local_groups", where);
        for (qsizetype i = 0; i < locals.size(); ++i) {
            const QJsonObject g = locals.at(i).toObject();
            const std::string name = g.value(QLatin1String("name")).toString().toStdString();
            const std::string at =
                where + ", local_groups[" + std::to_string(i) + "] (" + name + ")";
            for (const std::string& member : TextList(g, "members", at))
                Do(at, [&] { dir_.AddLocalGroupMember(machine, name, member); });
        }
    }

    void LoadLocalComputer(const QJsonValue& v) {
        const std::string where = "local_computer";
        if (!v.isObject())
            Fail(where, "expected an object, got " + Describe(v));
        const QJsonObject o = v.toObject();
        CheckKeys(o, {"machine", "domains"}, where);
        std::optional<std::string> machine;
        const QJsonValue m = o.value(QLatin1String("machine"));
        if (!m.isUndefined() && !m.isNull())
            machine = TextField(o, "machine", where, true);
        std::optional<std::vector<std::string>> domains;
        if (o.contains(QLatin1String("domains")))
            domains = TextList(o, "domains", where);
        else if (!machine)
            domains = domainNames_;
        Do(where, [&] { dir_.SetLocalComputer(machine, domains); });
    }

    // "line L, column C" of the character at which the parser stopped, both from 1; columns count
    // characters. The parser's offset is just past that character.
    static std::string LineAndColumn(const QByteArray& json, qsizetype offset) {
        offset = std::clamp<qsizetype>(offset - 1, 0, json.size());
        int line = 1, column = 1;
        for (qsizetype i = 0; i < offset; ++i) {
            const auto c = static_cast<unsigned char>(json[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    SampleDirectory& dir_;
    QString source_;
    // Without a computer of its own, this computer knows every domain of the file: a file written
    // for its domains works without naming the computer it is tried on.
    std::vector<std::string> domainNames_;
};

} // namespace

SampleDirectory SampleDirectory::FromJson(const QByteArray& json, const QString& sourceName) {
    SampleDirectory dir;
    Loader(dir, sourceName).Load(json);
    return dir;
}

SampleDirectory SampleDirectory::FromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(path.toStdString() +
                                 ": cannot be read: " + file.errorString().toStdString());
    return FromJson(file.readAll(), path);
}

SampleDirectory SampleDirectory::BuiltIn() {
    InitSampleResource();
    return FromFile(QString::fromLatin1(BuiltInPath));
}

} // namespace kolmaro
