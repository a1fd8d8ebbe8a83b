#include "directory/EveryControllerDirectory.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "base/AsciiCase.h"
#include "directory/ControllerMerge.h"
#include "netapi/CallWait.h"
#include "netapi/DirectoryThread.h"

namespace kolmaro {
namespace {

std::string WithoutLeadingBackslashes(const std::string& server) {
    return server.substr(std::min(server.find_first_not_of('\\'), server.size()));
}

// An answer that says the controller is there and the account is not (yet: a new account may not
// have reached it). That controller adds nothing to this account's merge, and is asked again for
// the next accounts.
bool AccountMissing(NetStatus status) {
    return status == net_status::UserNotFound || status == net_status::NoSuchUserAccount;
}

// A controller asked member by member has this many of its members' calls under way at once, as
// a run reads ahead without the option.
constexpr std::size_t kMemberCallsAtOnce = 16;

std::string NameList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

struct EveryControllerDirectory::Plan {
    struct Controller {
        std::string name;
        std::string address; // the server argument it is asked by
        bool pdcEmulator = false;
    };
    std::string server;
    std::vector<Controller> controllers;
    // The first of `controllers` that a bulk read asks for its own fields only: 1 when the first
    // is the run's controller, whose bulk read gives the records.
    std::size_t firstOther = 0;

    std::mutex mutex;
    std::vector<bool> silent;         // per controller, guarded by `mutex`
    std::vector<bool> memberByMember; // offers no bulk read, guarded by `mutex`
};

void EveryControllerDirectory::Begin(const std::string& server,
                                     const std::vector<DomainController>& controllers) {
    auto plan = std::make_shared<Plan>();
    plan->server = server;
    const std::string own = WithoutLeadingBackslashes(server);
    const auto isOwn = [&own](const DomainController& c) {
        return EqualsIgnoringAsciiCase(own, c.name) ||
               (!c.dnsHost.empty() && EqualsIgnoringAsciiCase(own, c.dnsHost));
    };
    std::vector<DomainController> others;
    bool ownListed = false;
    for (const DomainController& c : controllers) {
        if (!ownListed && isOwn(c)) {
            // Asked exactly as the run asks it alone, so the other columns stay as they were.
            plan->controllers.insert(plan->controllers.begin(), {c.name, server, c.pdcEmulator});
            ownListed = true;
        } else {
            others.push_back(c);
        }
    }
    // Without a list the run's controller is asked alone. By an address the list does not name
    // it is still one of the listed ones: the list alone is asked then, lest one controller's
    // logons count twice.
    if (controllers.empty())
        plan->controllers.push_back({own, server, false});
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return a.pdcEmulator != b.pdcEmulator ? a.pdcEmulator : a.name < b.name;
    });
    for (const DomainController& c : others)
        // Kerberos needs the controller's DNS name.
        plan->controllers.push_back(
            {c.name, c.dnsHost.empty() ? c.name : c.dnsHost, c.pdcEmulator});
    plan->firstOther = ownListed ? 1 : 0;
    plan->silent.assign(plan->controllers.size(), false);
    plan->memberByMember.assign(plan->controllers.size(), false);
    std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
}

ControllersAsked EveryControllerDirectory::End() {
    std::shared_ptr<Plan> plan;
    {
        std::lock_guard lock(mutex_);
        plan = std::move(plan_);
    }
    ControllersAsked asked;
    if (!plan)
        return asked;
    std::lock_guard lock(plan->mutex);
    for (std::size_t i = 0; i < plan->controllers.size(); ++i) {
        asked.names.push_back(plan->controllers[i].name);
        if (plan->silent[i])
            asked.silent.push_back(plan->controllers[i].name);
    }
    return asked;
}

std::shared_ptr<EveryControllerDirectory::Plan> EveryControllerDirectory::CurrentPlan() {
    std::lock_guard lock(mutex_);
    return plan_;
}

NetStatus EveryControllerDirectory::UserGetInfo(const std::string& server, const std::string& user,
                                                int level, UserInfo3& info) {
    const std::shared_ptr<Plan> plan = CurrentPlan();
    if (!plan || server != plan->server)
        return Inner().UserGetInfo(server, user, level, info);

    const std::size_t n = plan->controllers.size();
    std::vector<bool> skip;
    {
        std::lock_guard lock(plan->mutex);
        skip = plan->silent;
    }
    std::vector<ControllerRecord> records(n);
    std::vector<std::exception_ptr> errors(n);
    std::vector<std::function<void()>> tasks;
    for (std::size_t i = 0; i < n; ++i) {
        records[i].pdcEmulator = plan->controllers[i].pdcEmulator;
        if (skip[i]) {
            records[i].status = net_status::Timeout;
            continue;
        }
        tasks.emplace_back([this, &plan, &records, &errors, &user, level, i] {
            try {
                records[i].status =
                    Inner().UserGetInfo(plan->controllers[i].address, user, level, records[i].info);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    }
    // Each controller waits for its own server: the member's calls overlap.
    RunTogether(tasks);
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);

    NetStatus refusal = net_status::Success; // the first answer that is no record
    {
        std::lock_guard lock(plan->mutex);
        for (std::size_t i = 0; i < n; ++i) {
            const NetStatus st = records[i].status;
            if (skip[i] || st == net_status::Success)
                continue;
            if (refusal == net_status::Success)
                refusal = st;
            // An abandoned call says nothing about its controller.
            if (!AccountMissing(st) && st != net_status::ConnectionAborted)
                plan->silent[i] = true;
        }
    }
    // The run's own controller saying the account is not there is the answer, as without the
    // others.
    if (!skip.empty() && !skip[0] && AccountMissing(records[0].status)) {
        info = UserInfo3{};
        return records[0].status;
    }
    const std::optional<UserInfo3> merged = MergeControllerRecords(records);
    if (!merged) {
        info = UserInfo3{};
        return refusal != net_status::Success ? refusal : net_status::Timeout;
    }
    info = *merged;
    return net_status::Success;
}

std::vector<std::vector<UserRecord>>
EveryControllerDirectory::OtherControllersFields(Plan& plan, const std::vector<std::string>& users,
                                                 const std::function<void()>& own) {
    const std::size_t n = plan.controllers.size();
    std::vector<bool> skip, byMember;
    {
        std::lock_guard lock(plan.mutex);
        skip = plan.silent;
        byMember = plan.memberByMember;
    }
    std::vector<std::vector<UserRecord>> fields(n);
    std::vector<NetStatus> status(n, net_status::Success);
    std::vector<std::exception_ptr> errors;
    std::vector<std::function<void()>> tasks;
    const auto add = [&](std::function<void()> task) {
        const std::size_t k = errors.size();
        errors.emplace_back();
        tasks.emplace_back([&errors, k, task = std::move(task)] {
            try {
                task();
            } catch (...) {
                errors[k] = std::current_exception();
            }
        });
    };
    // Members [from, to) of controller `i`, by `workers` calls under way at once.
    const auto askMembers = [&](std::size_t i, std::size_t from, std::size_t to,
                                std::size_t workers) {
        fields[i].resize(users.size());
        for (std::size_t w = 0; from + w < to && w < workers; ++w)
            add([this, &plan, &users, &fields, &status, i, j0 = from + w, to, workers] {
                for (std::size_t j = j0; j < to && status[i] == net_status::Success; j += workers) {
                    UserRecord& r = fields[i][j];
                    r.status =
                        Inner().UserGetInfo(plan.controllers[i].address, users[j], 3, r.info);
                    if (r.status != net_status::Success && !AccountMissing(r.status))
                        status[i] = r.status;
                }
            });
    };
    const auto runAll = [&] {
        RunTogether(tasks);
        for (const std::exception_ptr& e : errors)
            if (e)
                std::rethrow_exception(e);
        tasks.clear();
        errors.clear();
    };

    if (own)
        add(own);
    for (std::size_t i = plan.firstOther; i < n; ++i) {
        if (skip[i])
            continue;
        if (byMember[i])
            askMembers(i, 0, users.size(), kMemberCallsAtOnce);
        else
            add([this, &plan, &users, &fields, &status, i] {
                status[i] = Inner().UserGetControllerFieldsInBulk(plan.controllers[i].address,
                                                                  users, fields[i]);
                if (status[i] == net_status::Success && fields[i].size() != users.size())
                    status[i] = net_status::InvalidParameter;
            });
    }
    // Each controller waits for its own server: the page's reads overlap.
    runAll();
    // A controller whose directory service is not to be had (none, a closed port, a refused
    // logon) may still answer over SAMR: its first member tells, then it is asked so from here on.
    std::vector<std::size_t> tried;
    for (std::size_t i = plan.firstOther; i < n; ++i)
        if (!skip[i] && !byMember[i] && status[i] != net_status::Success &&
            status[i] != net_status::Timeout && status[i] != net_status::ConnectionAborted) {
            tried.push_back(i);
            status[i] = net_status::Success;
            askMembers(i, 0, 1, 1);
        }
    runAll();
    for (const std::size_t i : tried)
        if (status[i] == net_status::Success) {
            byMember[i] = true;
            askMembers(i, 1, users.size(), kMemberCallsAtOnce);
        }
    runAll();

    std::lock_guard lock(plan.mutex);
    plan.memberByMember = byMember;
    for (std::size_t i = plan.firstOther; i < n; ++i) {
        if (skip[i] || status[i] == net_status::Success)
            continue;
        fields[i].clear();
        // An abandoned call says nothing about its controller.
        if (status[i] != net_status::ConnectionAborted)
            plan.silent[i] = true;
    }
    return fields;
}

NetStatus EveryControllerDirectory::UserGetInfoInBulk(const std::string& server,
                                                      const std::vector<std::string>& users,
                                                      bool groups,
                                                      std::vector<UserRecord>& records) {
    const std::shared_ptr<Plan> plan = CurrentPlan();
    if (!plan || server != plan->server || plan->controllers.size() <= plan->firstOther)
        return Inner().UserGetInfoInBulk(server, users, groups, records);
    NetStatus st = net_status::Success;
    const std::vector<std::vector<UserRecord>> fields = OtherControllersFields(
        *plan, users, [&] { st = Inner().UserGetInfoInBulk(server, users, groups, records); });
    if (st != net_status::Success) {
        records.clear();
        return st;
    }
    // The run's controller gives the records; the others add what each keeps of its own. When
    // the run's controller is asked by an address the list does not name, it is one of the
    // listed ones: only its other fields count, lest its logons count twice.
    const bool ownListed = plan->firstOther == 1;
    for (std::size_t j = 0; j < records.size() && j < users.size(); ++j) {
        if (records[j].status != net_status::Success)
            continue;
        std::vector<ControllerRecord> asked;
        asked.push_back(
            {net_status::Success, ownListed && plan->controllers[0].pdcEmulator, records[j].info});
        if (!ownListed) {
            UserInfo3& base = asked[0].info;
            base.last_logon = 0;
            base.last_logoff = 0;
            base.num_logons = 0;
            base.bad_pw_count = 0;
            base.flags &= ~UF_LOCKOUT;
        }
        for (std::size_t i = plan->firstOther; i < fields.size(); ++i)
            if (!fields[i].empty() && fields[i][j].status == net_status::Success)
                asked.push_back(
                    {net_status::Success, plan->controllers[i].pdcEmulator, fields[i][j].info});
        if (asked.size() > 1 || ownListed)
            records[j].info = *MergeControllerRecords(asked);
    }
    return net_status::Success;
}

std::string RecordSourceText(const std::string& dcName, const ControllersAsked* asked) {
    if (asked == nullptr)
        return "from " + WithoutLeadingBackslashes(dcName);
    const std::size_t n = asked->names.size();
    return std::to_string(n) + (n == 1 ? " controller asked" : " controllers asked");
}

std::string SilentControllersNotice(const ControllersAsked& asked) {
    if (asked.silent.empty())
        return {};
    const std::size_t n = asked.names.size();
    return " " + std::to_string(asked.silent.size()) + " of " + std::to_string(n) +
           (n == 1 ? " controller" : " controllers") +
           " did not answer: " + NameList(asked.silent) + ".";
}

std::string ControllersDetail(const std::string& dcName, const ControllersAsked* asked) {
    if (asked == nullptr)
        return "Controller asked: " + WithoutLeadingBackslashes(dcName);
    std::string text = (asked->names.size() == 1 ? "Controller asked: " : "Controllers asked: ") +
                       NameList(asked->names);
    if (!asked->silent.empty())
        text += "\nDid not answer: " + NameList(asked->silent);
    return text;
}

EveryControllerRun::~EveryControllerRun() {
    if (every_ != nullptr)
        every_->End();
}

const ControllersAsked* EveryControllerRun::End() {
    if (every_ == nullptr)
        return nullptr;
    asked_ = every_->End();
    every_ = nullptr;
    return &asked_;
}

bool ReadAskEveryController(KeyValueStore* store) {
    if (store == nullptr)
        return false;
    try {
        return store->ReadString(kAskEveryControllerKey, kAskEveryControllerValue) == "1";
    } catch (const EKeyValueStoreError&) {
        return false; // the window says so where it reads its history
    }
}

void WriteAskEveryController(KeyValueStore* store, bool on) {
    if (store != nullptr)
        store->WriteString(kAskEveryControllerKey, kAskEveryControllerValue, on ? "1" : "0");
}

} // namespace kolmaro
