#include "netapi/DirectoryThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <new>
#include <optional>
#include <vector>

#include "netapi/CallWait.h"
#include "netapi/DirectoryEvents.h"
#include "netapi/Fiber.h"

namespace kolmaro {

using Clock = std::chrono::steady_clock;

namespace {

// How long a caller waits beyond a call's deadline before it gives up on a backend that does not
// keep its deadlines (one stuck in a call it cannot interrupt).
constexpr auto kDeadlineGrace = std::chrono::seconds(2);
// How often a wait outside the directory thread looks whether it is over.
constexpr std::int64_t kSyncTickMs = 100;

} // namespace

class PendingCall {
public:
    std::function<NetStatus(NetApi&)> call;
    unsigned generation = 0;
    std::atomic<bool> abandoned{false};
    Clock::time_point started{};
    Clock::time_point deadline = Clock::time_point::max();

    std::atomic<bool> done{false}; // set under Shared::mutex
    // Guarded by Shared::mutex.
    NetStatus status = net_status::Success;
    std::exception_ptr error;
    QObject* waker = nullptr; // the waiting caller's, on its thread
};

struct DirectoryThread::Shared {
    explicit Shared(NetApi& b) : backend(b) {}

    NetApi& backend;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<PendingCall>> queue;
    bool ending = false;
    bool ended = false;
    std::atomic<unsigned> stopGeneration{0};
    std::atomic<long long> timeoutMs{0};
    std::atomic<std::uint64_t> resumes{0};
    kev_loop* loop = nullptr;

    bool Abandoned(const PendingCall& c) const {
        return c.abandoned.load() || c.generation < stopGeneration.load();
    }

    void Complete(PendingCall& c, NetStatus status, std::exception_ptr error) {
        std::lock_guard lock(mutex);
        c.done = true;
        c.status = status;
        c.error = std::move(error);
        c.call = nullptr; // what it captured goes now, on this thread
        if (c.waker != nullptr) {
            try {
                QCoreApplication::postEvent(c.waker, new QEvent(QEvent::User));
            } catch (const std::bad_alloc&) {
                // Without the event the caller finds the call done at its wait's backstop.
            }
        }
        changed.notify_all();
    }

    void Wake() {
        if (loop != nullptr)
            kev_wake(loop);
    }
};

struct DirectoryThread::WaitRecord {
    PendingCall* call;
    bool stopped = false;
};

namespace {

// The call a fiber of the directory thread runs, and what its wait is waiting for: the thread
// looks at `ready` and `wakeAt` between its events and resumes the fiber only once one holds.
struct Running {
    std::shared_ptr<PendingCall> call;
    std::unique_ptr<Fiber> fiber;
    std::function<bool()> ready; // set while the fiber waits
    Clock::time_point wakeAt = Clock::time_point::max();
    bool ended = false;
};

thread_local Running* tlRunning = nullptr;
thread_local DirectoryThread::Shared* tlShared = nullptr;

// The wait of a call running as a fiber: suspends until the predicate holds, the deadline passes
// or the call is abandoned.
WaitEnd FiberWait(Running& r, const std::function<bool()>& done, Clock::time_point until) {
    const PendingCall& c = *r.call;
    for (;;) {
        if (done())
            return WaitEnd::Done;
        if (tlShared->Abandoned(c))
            return WaitEnd::Abandoned;
        if (Clock::now() >= c.deadline)
            return WaitEnd::TimedOut;
        r.ready = done;
        r.wakeAt = std::min(c.deadline, until);
        Fiber::Suspend();
        r.ready = nullptr;
        r.wakeAt = Clock::time_point::max();
    }
}

// The wait of a call made on a thread without fibers: runs `tevent` (or this thread's loop)
// until the predicate holds.
WaitEnd BlockingWait(void* tevent, const std::function<bool()>& done) {
    kev_loop* own = tevent == nullptr ? kev_this_thread() : nullptr;
    while (!done()) {
        if (tevent != nullptr)
            kev_tevent_once(tevent, kSyncTickMs);
        else if (own != nullptr)
            kev_run_once(own, kSyncTickMs);
        else
            return WaitEnd::Abandoned;
    }
    return WaitEnd::Done;
}

// Whether a waiting call's fiber has something to go on with: its wait is over, its deadline or
// pause has passed, or it has been abandoned. Only such fibers are resumed.
bool Due(const DirectoryThread::Shared& shared, const Running& r, Clock::time_point now) {
    return !r.ready || r.ready() || now >= r.wakeAt || shared.Abandoned(*r.call);
}

// How long the thread may sleep in its event loop (< 0: until an event or a wake): not at all
// while a fiber is due or a call waits for a free place, else until the earliest deadline.
std::int64_t SleepFor(DirectoryThread::Shared& shared,
                      const std::vector<std::unique_ptr<Running>>& running) {
    {
        std::lock_guard lock(shared.mutex);
        if (shared.ending && running.empty())
            return 0;
        if (!shared.queue.empty() &&
            static_cast<int>(running.size()) < DirectoryThread::kMaxInFlight)
            return 0;
    }
    const auto now = Clock::now();
    auto until = Clock::time_point::max();
    for (const auto& r : running) {
        if (Due(shared, *r, now))
            return 0;
        until = std::min(until, r->wakeAt);
    }
    if (until == Clock::time_point::max())
        return -1;
    return std::max<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count(),
                                  1);
}

// Gives a call taken from the queue its fiber, or ends it when it was abandoned meanwhile or no
// memory is left for the fiber. False when the call has ended.
bool StartFiber(DirectoryThread::Shared& shared, Running& r) {
    PendingCall& c = *r.call;
    if (shared.Abandoned(c)) {
        shared.Complete(c, net_status::ConnectionAborted, nullptr);
        return false;
    }
    c.started = Clock::now();
    c.deadline = c.started + std::chrono::milliseconds(shared.timeoutMs.load());
    try {
        r.fiber = std::make_unique<Fiber>([&shared, &c] {
            NetStatus status = net_status::Success;
            std::exception_ptr error;
            try {
                status = c.call(shared.backend);
            } catch (...) {
                error = std::current_exception();
            }
            shared.Complete(c, status, std::move(error));
        });
    } catch (const std::bad_alloc&) {
        shared.Complete(c, net_status::Success, std::current_exception());
        return false;
    }
    return true;
}

// Starts the calls new to `running` and resumes the fibers that are due, those whose pause or
// deadline came first before the others (a thread that woke late keeps their order), and drops
// the calls that have ended.
void ResumeDue(DirectoryThread::Shared& shared, std::vector<std::unique_ptr<Running>>& running) {
    std::array<Running*, DirectoryThread::kMaxInFlight> due;
    std::size_t count = 0;
    const auto now = Clock::now();
    for (const auto& r : running) {
        if (!r->fiber)
            r->ended = !StartFiber(shared, *r);
        if (r->ended || !Due(shared, *r, now))
            continue;
        // In place by wake time, after the equal ones: this runs for every event, so it does
        // without the buffer std::stable_sort takes from the heap.
        std::size_t at = count++;
        for (; at > 0 && due[at - 1]->wakeAt > r->wakeAt; --at)
            due[at] = due[at - 1];
        due[at] = r.get();
    }
    for (std::size_t i = 0; i < count; ++i) {
        Running& r = *due[i];
        ++shared.resumes;
        tlRunning = &r;
        r.ended = r.fiber->Resume();
        tlRunning = nullptr;
    }
    std::erase_if(running, [](const std::unique_ptr<Running>& r) { return r->ended; });
}

void RunThread(std::shared_ptr<DirectoryThread::Shared> shared, std::promise<kev_loop*>& started) {
    kev_loop* loop = kev_this_thread();
    started.set_value(loop);
    if (loop == nullptr)
        return;
    tlShared = shared.get();
    std::vector<std::unique_ptr<Running>> running;
    running.reserve(DirectoryThread::kMaxInFlight);
    for (;;) {
        // A call for which there is no memory fails with that, as a call that threw it would.
        std::shared_ptr<PendingCall> noRoom;
        {
            std::lock_guard lock(shared->mutex);
            while (!shared->queue.empty() &&
                   static_cast<int>(running.size()) < DirectoryThread::kMaxInFlight) {
                std::unique_ptr<Running> r;
                try {
                    r = std::make_unique<Running>();
                } catch (const std::bad_alloc&) {
                    noRoom = std::move(shared->queue.front());
                    shared->queue.pop_front();
                    break;
                }
                r->call = std::move(shared->queue.front());
                shared->queue.pop_front();
                running.push_back(std::move(r));
            }
            if (shared->ending && running.empty() && !noRoom)
                break;
        }
        if (noRoom)
            shared->Complete(*noRoom, net_status::Success,
                             std::make_exception_ptr(std::bad_alloc()));
        ResumeDue(*shared, running);
        kev_run_once(loop, SleepFor(*shared, running));
    }
    tlShared = nullptr;
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->changed.notify_all();
}

bool OnApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

WaitEnd WaitForServer(const std::function<bool()>& done) {
    if (tlRunning != nullptr && Fiber::Current() != nullptr)
        return FiberWait(*tlRunning, done, Clock::time_point::max());
    return BlockingWait(nullptr, done);
}

WaitEnd WaitForServerOn(void* tevent, const std::function<bool()>& done) {
    kev_loop* own = kev_this_thread();
    if (own != nullptr && kev_tevent(own) == tevent)
        return WaitForServer(done);
    // Another thread's loop cannot be waited on together with this one's: drive it directly,
    // looking at the deadline between its events.
    Running* r = Fiber::Current() != nullptr ? tlRunning : nullptr;
    while (!done()) {
        if (r != nullptr && tlShared->Abandoned(*r->call))
            return WaitEnd::Abandoned;
        if (r != nullptr && Clock::now() >= r->call->deadline)
            return WaitEnd::TimedOut;
        kev_tevent_once(tevent, kSyncTickMs);
    }
    return WaitEnd::Done;
}

WaitEnd PauseCall(std::chrono::milliseconds length) {
    const auto until = Clock::now() + length;
    const auto over = [until] { return Clock::now() >= until; };
    if (tlRunning != nullptr && Fiber::Current() != nullptr)
        return FiberWait(*tlRunning, over, until);
    std::this_thread::sleep_until(until);
    return WaitEnd::Done;
}

void RunTogether(const std::vector<std::function<void()>>& tasks) {
    Running* r = Fiber::Current() != nullptr ? tlRunning : nullptr;
    if (r == nullptr || tasks.size() < 2) {
        for (const auto& task : tasks)
            task();
        return;
    }
    // Each task's wait registers with the call's record as the call's own would; it is taken
    // from there after each turn, and the call waits until any task can go on.
    struct Task {
        std::unique_ptr<Fiber> fiber;
        std::function<bool()> ready;
        Clock::time_point wakeAt = Clock::time_point::max();
        bool finished = false;
    };
    std::vector<Task> running(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i)
        running[i].fiber = std::make_unique<Fiber>(tasks[i]);
    for (;;) {
        bool all = true;
        auto wake = Clock::time_point::max();
        for (Task& p : running) {
            if (p.finished)
                continue;
            r->ready = nullptr;
            r->wakeAt = Clock::time_point::max();
            p.finished = p.fiber->Resume();
            p.ready = std::move(r->ready);
            p.wakeAt = r->wakeAt;
            r->ready = nullptr;
            r->wakeAt = Clock::time_point::max();
            if (!p.finished) {
                all = false;
                wake = std::min(wake, p.wakeAt);
            }
        }
        if (all)
            return;
        // A task that ran out of time or was abandoned sees so itself when resumed.
        FiberWait(
            *r,
            [&running, wake] {
                if (Clock::now() >= wake)
                    return true;
                return std::any_of(running.begin(), running.end(), [](const Task& p) {
                    return !p.finished && (!p.ready || p.ready());
                });
            },
            wake);
    }
}

DirectoryThread::DirectoryThread(NetApi& backend, std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>(backend)) {
    shared_->timeoutMs = timeout.count();
    std::promise<kev_loop*> started;
    auto future = started.get_future();
    thread_ = std::thread(RunThread, shared_, std::ref(started));
    shared_->loop = future.get();
    if (shared_->loop == nullptr) {
        thread_.join();
        throw std::runtime_error("The directory thread cannot start its event loop.");
    }
}

DirectoryThread::~DirectoryThread() {
    if (thread_.joinable())
        Finish(std::chrono::milliseconds(500));
}

void DirectoryThread::SetCallTimeout(std::chrono::milliseconds timeout) {
    shared_->timeoutMs = timeout.count();
}

std::chrono::milliseconds DirectoryThread::CallTimeout() const {
    return std::chrono::milliseconds(shared_->timeoutMs.load());
}

std::shared_ptr<PendingCall> DirectoryThread::Start(std::function<NetStatus(NetApi&)> call) {
    auto pending = std::make_shared<PendingCall>();
    pending->call = std::move(call);
    pending->generation = shared_->stopGeneration.load();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(pending);
    }
    shared_->Wake();
    return pending;
}

bool DirectoryThread::Finished(const PendingCall& call) {
    return call.done;
}

void DirectoryThread::Abandon(PendingCall& call) {
    call.abandoned = true;
    shared_->Wake();
}

NetStatus DirectoryThread::Wait(PendingCall& call) {
    WaitRecord record{&call};
    waits_.push_back(&record);
    struct Unregister {
        std::vector<WaitRecord*>& waits;
        WaitRecord* record;
        ~Unregister() { std::erase(waits, record); }
    } unregister{waits_, &record};

    const auto backstop = Clock::now() + CallTimeout() + kDeadlineGrace;
    if (OnApplicationThread()) {
        // The caller's event loop goes on: the thread's answer, a timer at the backstop or the
        // user's Stop (handled in there) ends the wait. Events are processed directly rather
        // than in a nested event loop, which would not run once the application is told to quit.
        QObject waker;
        {
            std::lock_guard lock(shared_->mutex);
            call.waker = &waker;
        }
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(std::chrono::ceil<std::chrono::milliseconds>(backstop - Clock::now()));
        while (!call.done && !record.stopped && Clock::now() < backstop)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        std::lock_guard lock(shared_->mutex);
        call.waker = nullptr;
    } else {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait_until(lock, backstop, [&] { return call.done || record.stopped; });
    }

    {
        std::lock_guard lock(shared_->mutex);
        if (call.done) {
            if (call.error)
                std::rethrow_exception(call.error);
            if (!record.stopped)
                return call.status;
        }
    }
    Abandon(call);
    if (record.stopped)
        throw ECallStopped();
    return net_status::Timeout;
}

std::uint64_t DirectoryThread::Resumes() const {
    return shared_->resumes.load();
}

void DirectoryThread::StopCalls() {
    ++shared_->stopGeneration;
    shared_->Wake();
    for (WaitRecord* w : waits_)
        w->stopped = true;
    std::lock_guard lock(shared_->mutex);
    shared_->changed.notify_all();
}

bool DirectoryThread::Finish(std::chrono::milliseconds patience) {
    if (!thread_.joinable())
        return true;
    StopCalls();
    std::unique_lock lock(shared_->mutex);
    shared_->ending = true;
    shared_->Wake();
    if (!shared_->changed.wait_for(lock, patience, [&] { return shared_->ended; })) {
        lock.unlock();
        thread_.detach();
        return false;
    }
    lock.unlock();
    thread_.join();
    return true;
}

template <class Result, class Call> NetStatus DirectoryThread::Roundtrip(Result& out, Call&& call) {
    // The thread writes into a result of its own, which outlives an abandoned call.
    auto result = std::make_shared<Result>();
    auto pending = Start(
        [result, call = std::forward<Call>(call)](NetApi& api) { return call(api, *result); });
    const NetStatus status = Wait(*pending);
    out = std::move(*result);
    return status;
}

NetStatus DirectoryThread::GroupEnum(const std::string& server, int level,
                                     std::vector<std::string>& groups) {
    return Roundtrip(groups, [server, level](NetApi& api, std::vector<std::string>& out) {
        return api.GroupEnum(server, level, out);
    });
}

NetStatus DirectoryThread::LocalGroupEnum(const std::string& server, int level,
                                          std::vector<std::string>& groups) {
    return Roundtrip(groups, [server, level](NetApi& api, std::vector<std::string>& out) {
        return api.LocalGroupEnum(server, level, out);
    });
}

NetStatus DirectoryThread::GroupGetUsers(const std::string& server, const std::string& group,
                                         int level, std::vector<std::string>& users) {
    // Read on the thread with the listing; the caller reads it after the wait has ended.
    auto primary = std::make_shared<NetStatus>(net_status::Success);
    primaryGroupStatus_ = net_status::Success;
    const NetStatus status = Roundtrip(
        users, [server, group, level, primary](NetApi& api, std::vector<std::string>& out) {
            const NetStatus st = api.GroupGetUsers(server, group, level, out);
            *primary = api.PrimaryGroupStatus();
            return st;
        });
    primaryGroupStatus_ = *primary;
    return status;
}

NetStatus DirectoryThread::GroupGetMemberGroups(const std::string& server, const std::string& group,
                                                int level, std::vector<AccountName>& groups) {
    return Roundtrip(groups, [server, group, level](NetApi& api, std::vector<AccountName>& out) {
        return api.GroupGetMemberGroups(server, group, level, out);
    });
}

NetStatus DirectoryThread::LocalGroupGetMembers(const std::string& server, const std::string& group,
                                                int level, std::vector<Sid>& members) {
    return Roundtrip(members, [server, group, level](NetApi& api, std::vector<Sid>& out) {
        return api.LocalGroupGetMembers(server, group, level, out);
    });
}

NetStatus DirectoryThread::UserGetInfo(const std::string& server, const std::string& user,
                                       int level, UserInfo3& info) {
    return Roundtrip(info, [server, user, level](NetApi& api, UserInfo3& out) {
        return api.UserGetInfo(server, user, level, out);
    });
}

NetStatus DirectoryThread::UserGetGroups(const std::string& server, const std::string& user,
                                         int level, std::vector<std::string>& groups) {
    return Roundtrip(groups, [server, user, level](NetApi& api, std::vector<std::string>& out) {
        return api.UserGetGroups(server, user, level, out);
    });
}

NetStatus DirectoryThread::UserGetLocalGroups(const std::string& server, const std::string& user,
                                              int level, std::uint32_t flags,
                                              std::vector<std::string>& groups) {
    return Roundtrip(groups,
                     [server, user, level, flags](NetApi& api, std::vector<std::string>& out) {
                         return api.UserGetLocalGroups(server, user, level, flags, out);
                     });
}

NetStatus DirectoryThread::GetDCName(const std::string& server, const std::string& domain,
                                     std::string& dcName) {
    return Roundtrip(dcName, [server, domain](NetApi& api, std::string& out) {
        return api.GetDCName(server, domain, out);
    });
}

NetStatus DirectoryThread::LookupAccountSid(const std::string& systemName, const Sid& sid,
                                            AccountName& name) {
    return Roundtrip(name, [systemName, sid](NetApi& api, AccountName& out) {
        return api.LookupAccountSid(systemName, sid, out);
    });
}

NetStatus DirectoryThread::GetDomainControllers(const std::string& server,
                                                std::vector<DomainController>& controllers) {
    return Roundtrip(controllers, [server](NetApi& api, std::vector<DomainController>& out) {
        return api.GetDomainControllers(server, out);
    });
}

NetStatus DirectoryThread::GetPrimaryDomainInfo(const std::string& server,
                                                PrimaryDomainInfo& info) {
    return Roundtrip(info, [server](NetApi& api, PrimaryDomainInfo& out) {
        return api.GetPrimaryDomainInfo(server, out);
    });
}

NetStatus DirectoryThread::GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                               bool required, std::vector<std::string>& users) {
    return Roundtrip(users, [server, group, required](NetApi& api, std::vector<std::string>& out) {
        return api.GroupGetUsersInBulk(server, group, required, out);
    });
}

NetStatus DirectoryThread::UserGetInfoInBulk(const std::string& server,
                                             const std::vector<std::string>& users, bool groups,
                                             std::vector<UserRecord>& records) {
    return Roundtrip(records, [server, users, groups](NetApi& api, std::vector<UserRecord>& out) {
        return api.UserGetInfoInBulk(server, users, groups, out);
    });
}

NetStatus DirectoryThread::GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                                bool required,
                                                std::vector<GroupListing>& listings) {
    return Roundtrip(listings,
                     [server, group, required](NetApi& api, std::vector<GroupListing>& out) {
                         return api.GroupGetNestedInBulk(server, group, required, out);
                     });
}

NetStatus DirectoryThread::UserGetControllerFieldsInBulk(const std::string& server,
                                                         const std::vector<std::string>& users,
                                                         std::vector<UserRecord>& records) {
    return Roundtrip(records, [server, users](NetApi& api, std::vector<UserRecord>& out) {
        return api.UserGetControllerFieldsInBulk(server, users, out);
    });
}

} // namespace kolmaro
