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

    std::mutex mutex;
    std::vector<bool> silent; // per controller, guarded by `mutex`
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
    plan->silent.assign(plan->controllers.size(), false);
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
