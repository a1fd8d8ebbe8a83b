#pragma once
// The state behind SampleDirectory: its machines and their accounts, the faults injected and the
// call log, shared by the files that build the directory and answer its calls.

#include "sample/SampleDirectory.h"

#include "base/AsciiCase.h"
#include "netapi/CallWait.h"

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kolmaro::sample {

inline constexpr std::uint32_t FirstFreeRid = 1000;

// Names compare as the platform compares them: case-insensitively, by upper case.
inline std::string Fold(std::string_view s) {
    std::string out(s);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        c = AsciiUpper(c);
    }
    if (ascii)
        return out;
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

inline std::string_view StripBackslashes(std::string_view s) {
    if (s.starts_with("\\\\"))
        s.remove_prefix(2);
    return s;
}

// Whether `s` is written as a SID: "S-1" and one or more "-number".
bool IsSidText(std::string_view s);

struct WellKnown {
    const char* sid;
    const char* account;
    const char* domain;
};

// The well-known account of that SID, or null.
const WellKnown* FindWellKnownSid(std::string_view sid);
// The well-known account of that name, in `domain` unless `anyDomain`; or null.
const WellKnown* FindWellKnownName(std::string_view domain, std::string_view account,
                                   bool anyDomain);

enum class Kind { User, Group, LocalGroup };

struct AccountRef {
    Kind kind;
    int index;
};

struct Group {
    std::string name;
    std::uint32_t rid;
    std::vector<int> members;      // user indices
    std::vector<int> memberGroups; // indices of the groups nested in it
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
    std::unordered_map<std::uint32_t, AccountRef> byRid;                // every RID taken
    std::uint32_t nextRid = FirstFreeRid;

    std::string SidOf(std::uint32_t rid) const {
        std::string text;
        text.reserve(sid.size() + 11);
        text += sid;
        text += '-';
        text += std::to_string(rid);
        return text;
    }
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

// Misuse of the building calls: unknown names, duplicates.
[[noreturn]] inline void Misuse(const std::string& what) {
    throw std::invalid_argument(what);
}

// What SampleDirectory::Impl holds; its helpers above share its namespace.
struct State {
    std::vector<Machine> machines;
    std::unordered_map<std::string, int> byName; // folded computer and domain names
    std::unordered_map<std::string, int> machineBySid;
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
        if (machineBySid.contains(m.sid))
            Misuse("the SID " + m.sid + " is used twice");
        const int index = static_cast<int>(machines.size());
        for (const std::string& n : names)
            AddName(n, index);
        machineBySid.emplace(m.sid, index);
        m.foldedDomain = Fold(m.domain);
        machines.push_back(std::move(m));
    }

    std::uint32_t TakeRid(Machine& m, std::uint32_t rid, const std::string& name, AccountRef a) {
        if (rid == 0) {
            while (m.byRid.contains(m.nextRid))
                ++m.nextRid;
            rid = m.nextRid;
            m.byRid.emplace(rid, a);
        } else if (!m.byRid.emplace(rid, a).second) {
            Misuse("the RID " + std::to_string(rid) + " of \"" + name + "\" is used twice");
        }
        if (rid >= m.nextRid)
            m.nextRid = rid + 1;
        return rid;
    }

    // Gives the name and a RID (`rid`, or the next free one for 0) to the account that is to be
    // the machine's `index`th of its kind; throws, having taken neither, where one is in use.
    std::uint32_t AddAccount(int machine, Kind kind, int index, const std::string& name,
                             std::uint32_t rid) {
        Machine& m = machines[static_cast<std::size_t>(machine)];
        const AccountRef a{kind, index};
        const auto [it, added] = m.accounts.try_emplace(Fold(name), a);
        if (!added)
            Misuse(kind == Kind::User
                       ? "the account name \"" + name + "\" is used twice on " + m.domain
                       : "the group name \"" + name + "\" is empty or used twice on " + m.domain);
        try {
            return TakeRid(m, rid, name, a);
        } catch (...) {
            m.accounts.erase(it);
            throw;
        }
    }

    // The account whose SID this is, written as SidOf writes it; none for any other text.
    std::optional<SidRef> FindSid(std::string_view text) const {
        const std::size_t dash = text.rfind('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const auto machine = machineBySid.find(std::string(text.substr(0, dash)));
        const std::string_view ridText = text.substr(dash + 1);
        std::uint32_t rid = 0;
        const auto [end, error] =
            std::from_chars(ridText.data(), ridText.data() + ridText.size(), rid);
        if (machine == machineBySid.end() || error != std::errc() ||
            end != ridText.data() + ridText.size() || std::to_string(rid) != ridText)
            return std::nullopt; // "+5", "05" and the like are no SID that SidOf writes
        const Machine& m = machines[static_cast<std::size_t>(machine->second)];
        const auto account = m.byRid.find(rid);
        if (account == m.byRid.end())
            return std::nullopt;
        return SidRef{machine->second, account->second.kind, account->second.index};
    }

    // Puts users (or other global groups) of the machine into one of its global groups, in
    // order, and throws at the first that cannot go in, those before it in.
    void AddGroupMembers(int machine, const std::string& group,
                         std::span<const std::string> users) {
        if (users.empty())
            return;
        Machine& m = machines[static_cast<std::size_t>(machine)];
        const AccountRef* g = FindAccount(m, group);
        if (g == nullptr || g->kind != Kind::Group)
            Misuse("no global group \"" + group + "\" on " + m.domain);
        std::vector<int>& members = m.groups[static_cast<std::size_t>(g->index)].members;
        members.reserve(members.size() + users.size());
        // Lists tend to follow the users' order: the user after the last one found is tried
        // first, and the name table asked only when it is not the one.
        std::size_t next = 0;
        for (const std::string& user : users) {
            const std::string key = Fold(user);
            int index = -1;
            if (next < m.users.size() && Fold(m.users[next].name) == key) {
                index = static_cast<int>(next);
            } else if (const auto it = m.accounts.find(key);
                       it != m.accounts.end() && it->second.kind == Kind::User) {
                index = it->second.index;
            } else if (it != m.accounts.end() && it->second.kind == Kind::Group) {
                // A group nested in this one.
                std::vector<int>& nested =
                    m.groups[static_cast<std::size_t>(g->index)].memberGroups;
                if (std::find(nested.begin(), nested.end(), it->second.index) != nested.end())
                    Misuse("\"" + user + "\" is a member of \"" + group + "\" twice");
                nested.push_back(it->second.index);
                continue;
            } else {
                Misuse("no user \"" + user + "\" on " + m.domain + " to put into \"" + group +
                       "\"");
            }
            next = static_cast<std::size_t>(index) + 1;
            std::vector<int>& of = m.groupsOfUser[static_cast<std::size_t>(index)];
            if (std::binary_search(of.begin(), of.end(), g->index))
                Misuse("\"" + user + "\" is a member of \"" + group + "\" twice");
            InsertSorted(of, g->index);
            members.push_back(index);
        }
    }

    // Makes room for that many more accounts at once, as a large file's loader knows them.
    void Reserve(int machine, std::size_t users, std::size_t groups) {
        Machine& m = machines[static_cast<std::size_t>(machine)];
        m.users.reserve(m.users.size() + users);
        m.groupsOfUser.reserve(m.groupsOfUser.size() + users);
        m.accounts.reserve(m.accounts.size() + users + groups);
        m.byRid.reserve(m.byRid.size() + users + groups);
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

} // namespace kolmaro::sample

namespace kolmaro {

struct SampleDirectory::Impl : sample::State {};

} // namespace kolmaro
