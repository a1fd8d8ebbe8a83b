#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netapi/ForwardingDirectory.h"
#include "settings/KeyValueStore.h"

namespace kolmaro {

// The controllers one run asks, and which of them did not answer.
struct ControllersAsked {
    std::vector<std::string> names;  // in the order asked; the run's own controller first
    std::vector<std::string> silent; // those that did not answer, in the same order
};

// A directory that, while a run has switched it on, answers the account records of the run's
// controller from every controller of its domain, merged as MergeControllerRecords does; every
// other call, and every call while it is off, goes to the directory it wraps. The run switches it
// with Begin (on the calling thread); the calls may come from the directory thread meanwhile.
// A page of records read in bulk asks each other controller for the page in one read of what it
// keeps of its own; one that offers no such read is asked member by member. A controller that
// does not answer (or refuses the logon) is left out of the merge, and of the run's later calls.
class EveryControllerDirectory final : public ForwardingDirectory {
public:
    using ForwardingDirectory::ForwardingDirectory;

    // From now on, asks every one of `controllers` for what `server` is asked; the one of them
    // that `server` names comes first. A run ends it with End.
    void Begin(const std::string& server, const std::vector<DomainController>& controllers);
    // From now on, passes every call through; what the run that ends asked.
    ControllersAsked End();

    NetStatus UserGetInfo(const std::string& server, const std::string& user, int level,
                          UserInfo3& info) override;
    NetStatus UserGetInfoInBulk(const std::string& server, const std::vector<std::string>& users,
                                bool groups, std::vector<UserRecord>& records) override;

private:
    struct Plan;
    std::shared_ptr<Plan> CurrentPlan();
    // Each other controller's own fields for `users`, one list per controller (empty where it
    // was not asked or did not answer); marks those that did not answer.
    std::vector<std::vector<UserRecord>>
    OtherControllersFields(Plan& plan, const std::vector<std::string>& users,
                           const std::function<void()>& own);

    std::mutex mutex_;
    std::shared_ptr<Plan> plan_; // null while off
};

// Ends the asking of every controller however a run ends, and keeps what it asked.
class EveryControllerRun {
public:
    // `every` asks every controller for this run when `on`.
    EveryControllerRun(EveryControllerDirectory* every, bool on) : every_(on ? every : nullptr) {}
    ~EveryControllerRun();
    EveryControllerRun(const EveryControllerRun&) = delete;
    EveryControllerRun& operator=(const EveryControllerRun&) = delete;
    // Ends it now: what the run asked; null when it asked the one controller.
    const ControllersAsked* End();

private:
    EveryControllerDirectory* every_;
    ControllersAsked asked_;
};

// Where a domain-mode run's records came from, as the status line says it in parentheses:
// "from DC1" for the run's controller `dcName` alone, "3 controllers asked" for `asked`.
std::string RecordSourceText(const std::string& dcName, const ControllersAsked* asked);
// What the status line adds for the controllers of `asked` that did not answer; empty for none.
std::string SilentControllersNotice(const ControllersAsked& asked);
// The status line's tooltip: the controllers asked, by name, and those that did not answer.
std::string ControllersDetail(const std::string& dcName, const ControllersAsked* asked);

// Where the user's store keeps whether the window asks every controller.
inline constexpr const char* kAskEveryControllerKey = "Software\\Kolmaro";
inline constexpr const char* kAskEveryControllerValue = "AskEveryController";
// Whether `store` keeps the option on; off when it keeps nothing, or cannot be read.
bool ReadAskEveryController(KeyValueStore* store);
// Keeps the option in `store`; throws EKeyValueStoreError when it cannot be written.
void WriteAskEveryController(KeyValueStore* store, bool on);

} // namespace kolmaro
