// The directory thread sleeps while its calls wait: a waiting call is switched to only when its
// wait is over, many calls sleep at once, their deadlines still fire, and Stop wakes the thread.
// Resumes() counts the switches; every call here makes one to start and one per wait that ends.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netapi/CallWait.h"
#include "netapi/DirectoryThread.h"
#include "sample/SampleDirectory.h"

using namespace kolmaro;
using namespace std::chrono_literals;

namespace {

SampleDirectory Corp() {
    SampleDirectory d;
    d.AddDomain("CORP", "\\\\DC1");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"CORP"});
    UserInfo3 u;
    u.name = "ann";
    d.AddUser("CORP", u);
    return d;
}

// A call that waits until `flag` is set, which only another call of the thread does.
std::function<NetStatus(NetApi&)> WaitFor(std::shared_ptr<std::atomic<bool>> flag) {
    return [flag](NetApi&) { return StatusOfWait(WaitForServer([flag] { return flag->load(); })); };
}

// A call that pauses, then sets `flag`.
std::function<NetStatus(NetApi&)> PauseThenSet(std::chrono::milliseconds length,
                                               std::shared_ptr<std::atomic<bool>> flag) {
    return [length, flag](NetApi&) {
        const WaitEnd end = PauseCall(length);
        flag->store(true);
        return StatusOfWait(end);
    };
}

// A call that waits for an answer that never comes.
NetStatus WaitForever(NetApi&) {
    return StatusOfWait(WaitForServer([] { return false; }));
}

// Whether every call has ended within `limit`: a thread that slept through a wake-up would
// sleep until the calls' far deadline.
bool AllFinishedWithin(const std::vector<std::shared_ptr<PendingCall>>& calls,
                       std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (const auto& c : calls) {
        while (!DirectoryThread::Finished(*c)) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    return true;
}

TEST(DirectoryThreadSleep, AWaitingCallIsNotResumedUntilItsWaitIsOver) {
    SampleDirectory sample = Corp();
    DirectoryThread thread(sample);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto waiting = thread.Start(WaitFor(flag));
    auto setter = thread.Start(PauseThenSet(50ms, flag));
    // Calls that come and go meanwhile wake the thread, but not the two that wait.
    constexpr int kQuick = 20;
    for (int i = 0; i < kQuick; ++i) {
        UserInfo3 info;
        ASSERT_EQ(thread.UserGetInfo("\\\\DC1", "ann", 3, info), net_status::Success);
    }
    EXPECT_EQ(thread.Wait(*setter), net_status::Success);
    EXPECT_EQ(thread.Wait(*waiting), net_status::Success);
    EXPECT_EQ(thread.Resumes(), 2u + 2u + kQuick);
    EXPECT_TRUE(thread.Finish(1s));
}

// A thread that wakes after several pauses have ended goes on with them in the order they ended,
// not in the order their calls came.
TEST(DirectoryThreadSleep, CallsDueTogetherGoOnInTheOrderTheirPausesEnded) {
    SampleDirectory sample = Corp();
    DirectoryThread thread(sample);
    auto order = std::make_shared<std::vector<std::string>>();
    const auto pause = [order](const char* name, std::chrono::milliseconds length) {
        return [order, name, length](NetApi&) {
            const WaitEnd end = PauseCall(length);
            order->push_back(name);
            return StatusOfWait(end);
        };
    };
    auto longer = thread.Start(pause("longer", 40ms));
    auto shorter = thread.Start(pause("shorter", 20ms));
    // Holds the whole thread past both pauses, as a busy machine would.
    auto busy = thread.Start([order](NetApi&) {
        std::this_thread::sleep_for(80ms);
        order->push_back("busy");
        return net_status::Success;
    });
    for (const auto& call : {longer, shorter, busy})
        EXPECT_EQ(thread.Wait(*call), net_status::Success);
    EXPECT_EQ(*order, (std::vector<std::string>{"busy", "shorter", "longer"}));
    EXPECT_TRUE(thread.Finish(1s));
}

struct SleepCase {
    const char* name;
    std::chrono::milliseconds timeout;
    bool pause; // each call pauses (a different length each), else waits for ever
    NetStatus status;
};

class ManyCallsSleep : public testing::TestWithParam<SleepCase> {};

// More calls than run at once, all asleep together: each wakes once, when its pause or its
// deadline is over.
TEST_P(ManyCallsSleep, EachCallWakesOnceWhenItsWaitEnds) {
    const SleepCase& c = GetParam();
    SampleDirectory sample = Corp();
    DirectoryThread thread(sample, c.timeout);
    constexpr int kCalls = DirectoryThread::kMaxInFlight * 2 + 3;
    std::vector<std::shared_ptr<PendingCall>> calls;
    for (int i = 0; i < kCalls; ++i) {
        auto unused = std::make_shared<std::atomic<bool>>(false);
        calls.push_back(
            c.pause ? thread.Start(PauseThenSet(std::chrono::milliseconds(5 + 5 * (i % 7)), unused))
                    : thread.Start(WaitForever));
    }
    for (const auto& call : calls)
        EXPECT_EQ(thread.Wait(*call), c.status);
    EXPECT_EQ(thread.Resumes(), 2u * kCalls);
    EXPECT_TRUE(thread.Finish(1s));
}

INSTANTIATE_TEST_SUITE_P(
    DirectoryThreadSleep, ManyCallsSleep,
    testing::Values(SleepCase{"PausesEnd", 20s, true, net_status::Success},
                    SleepCase{"DeadlinesPass", 100ms, false, net_status::Timeout}),
    [](const testing::TestParamInfo<SleepCase>& p) { return std::string(p.param.name); });

TEST(DirectoryThreadSleep, StopWakesASleepingThreadAtOnce) {
    SampleDirectory sample = Corp();
    DirectoryThread thread(sample, 1h);
    std::vector<std::shared_ptr<PendingCall>> calls;
    for (int i = 0; i < DirectoryThread::kMaxInFlight; ++i)
        calls.push_back(thread.Start(WaitForever));
    // Once every call has started, the thread has nothing to do for an hour.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (thread.Resumes() < calls.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(thread.Resumes(), calls.size());
    thread.StopCalls();
    ASSERT_TRUE(AllFinishedWithin(calls, 10s));
    for (const auto& call : calls)
        EXPECT_EQ(thread.Wait(*call), net_status::ConnectionAborted);
    EXPECT_EQ(thread.Resumes(), 2u * calls.size());
    EXPECT_TRUE(thread.Finish(1s));
}

} // namespace
