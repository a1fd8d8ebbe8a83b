// The directory thread: calls that wait for their server overlap, each call keeps its deadline,
// and Stop ends the waits at once, on the sample directory with delayed calls.
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

#include "netapi/CallWait.h"
#include "netapi/DirectoryThread.h"
#include "sample/SampleDirectory.h"
#include "support/RefusedMemory.h"

using namespace kolmaro;
using namespace std::chrono_literals;

namespace {

SampleDirectory Corp() {
    SampleDirectory d;
    d.AddDomain("CORP", "\\\\DC1");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"CORP"});
    for (const char* name : {"ann", "bob", "cid"}) {
        UserInfo3 u;
        u.name = name;
        d.AddUser("CORP", u);
    }
    return d;
}

std::shared_ptr<PendingCall> StartInfo(DirectoryThread& t, const std::string& user,
                                       std::shared_ptr<UserInfo3> out) {
    return t.Start([user, out](NetApi& api) { return api.UserGetInfo("\\\\DC1", user, 3, *out); });
}

TEST(DirectoryThread, ACallThatWaitsForItsServerDoesNotHoldUpTheOthers) {
    SampleDirectory sample = Corp();
    sample.InjectDelay(NetCall::UserGetInfo, 1h, {.argument = "ann"});
    DirectoryThread thread(sample);
    auto ann = std::make_shared<UserInfo3>(), bob = std::make_shared<UserInfo3>();
    auto slow = StartInfo(thread, "ann", ann);
    auto quick = StartInfo(thread, "bob", bob);
    EXPECT_EQ(thread.Wait(*quick), net_status::Success);
    EXPECT_EQ(bob->name, "bob");
    EXPECT_FALSE(DirectoryThread::Finished(*slow));
    // Calls made one after the other reach the backend in their order.
    std::vector<std::string> groups;
    EXPECT_EQ(thread.GroupEnum("\\\\DC1", 0, groups), net_status::Success);
    UserInfo3 cid;
    EXPECT_EQ(thread.UserGetInfo("\\\\DC1", "cid", 3, cid), net_status::Success);
    thread.Abandon(*slow);
    EXPECT_EQ(thread.Wait(*slow), net_status::ConnectionAborted);
    ASSERT_TRUE(thread.Finish(1s));
    std::vector<std::string> order;
    for (const NetCallRecord& r : sample.CallLog())
        order.push_back(std::string(NetCallName(r.call)) + " " + r.argument);
    EXPECT_EQ(order, (std::vector<std::string>{"NetUserGetInfo bob", "NetGroupEnum ",
                                               "NetUserGetInfo cid", "NetUserGetInfo ann"}));
}

TEST(DirectoryThread, ACallPastItsDeadlineAnswersTheTimeoutAndTheNextCallGoesThrough) {
    SampleDirectory sample = Corp();
    sample.InjectDelay(NetCall::UserGetInfo, 1h, {.nth = 1});
    DirectoryThread thread(sample, 100ms);
    UserInfo3 info;
    EXPECT_EQ(thread.UserGetInfo("\\\\DC1", "ann", 3, info), net_status::Timeout);
    EXPECT_EQ(thread.UserGetInfo("\\\\DC1", "ann", 3, info), net_status::Success);
    EXPECT_EQ(info.name, "ann");
}

TEST(DirectoryThread, StopEndsEveryWaitAndLaterCallsRun) {
    SampleDirectory sample = Corp();
    sample.InjectDelay(NetCall::UserGetInfo, 1h, {.nth = 1});
    DirectoryThread thread(sample);
    bool waiting = false;
    QTimer::singleShot(20, [&] {
        waiting = thread.Waiting();
        thread.StopCalls();
    });
    UserInfo3 info;
    EXPECT_THROW(thread.UserGetInfo("\\\\DC1", "ann", 3, info), ECallStopped);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(thread.UserGetInfo("\\\\DC1", "bob", 3, info), net_status::Success);
    EXPECT_EQ(info.name, "bob");
    EXPECT_TRUE(thread.Finish(1s));
}

// Without memory for a call on the directory thread, the call fails with std::bad_alloc for its
// caller, with an event loop or without one, and the next call goes through.
TEST(DirectoryThread, ACallWithoutMemoryFailsAndTheNextGoesThrough) {
    SampleDirectory sample = Corp();
    DirectoryThread thread(sample, 100ms);
    // The thread is up before memory runs out: what is refused is the call, not its start.
    UserInfo3 first;
    ASSERT_EQ(thread.UserGetInfo("\\\\DC1", "ann", 3, first), net_status::Success);
    const auto failedCall = [&] {
        const test::MemoryRefusedElsewhere refused;
        UserInfo3 info;
        EXPECT_THROW(thread.UserGetInfo("\\\\DC1", "ann", 3, info), std::bad_alloc);
    };
    failedCall(); // on the application's thread, which is not told without memory for its event
    std::thread(failedCall).join();
    UserInfo3 info;
    EXPECT_EQ(thread.UserGetInfo("\\\\DC1", "bob", 3, info), net_status::Success);
    EXPECT_EQ(info.name, "bob");
    EXPECT_TRUE(thread.Finish(1s));
}

// Memory that runs out while a call ends: the call's answer comes through and the thread goes
// on, for the end of a call (its fiber and stack going back) takes no memory.
TEST(DirectoryThread, ACallThatEndsWithoutMemoryLeavesTheThreadRunning) {
    SampleDirectory sample = Corp();
    DirectoryThread thread(sample);
    std::atomic<bool> started{false}, refused{false};
    auto call = thread.Start([&](NetApi&) {
        started = true;
        while (!refused)
            std::this_thread::sleep_for(1ms);
        return net_status::Success;
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    {
        const test::MemoryRefusedElsewhere refusal;
        refused = true;
        while (!DirectoryThread::Finished(*call))
            std::this_thread::sleep_for(1ms);
        // The thread is past the call's end before memory comes back.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(thread.Wait(*call), net_status::Success);
    UserInfo3 info;
    EXPECT_EQ(thread.UserGetInfo("\\\\DC1", "bob", 3, info), net_status::Success);
    EXPECT_EQ(info.name, "bob");
    EXPECT_TRUE(thread.Finish(1s));
}

TEST(DirectoryThread, DelaysWithoutTheThreadSimplyTakeTheirTime) {
    SampleDirectory sample = Corp();
    sample.InjectDelay(NetCall::UserGetInfo, 1ms);
    UserInfo3 info;
    EXPECT_EQ(sample.UserGetInfo("\\\\DC1", "ann", 3, info), net_status::Success);
    EXPECT_EQ(info.name, "ann");
}

} // namespace
