// Fibers: a body runs on its own stack up to each Suspend and on from there at the next Resume,
// fibers inside fibers go back to their own resumer, and a stack left unfinished is used again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netapi/Fiber.h"

using namespace kolmaro;

namespace {

constexpr std::size_t kFrame = 4096;

// Fills a frame of kFrame bytes at each of `levels` levels, so that much stack is written, and
// at the deepest level calls `bottom`. Answers the number of levels it went through.
template <class Bottom> int Deep(int levels, const Bottom& bottom) {
    if (levels == 0) {
        bottom();
        return 0;
    }
    volatile char frame[kFrame];
    for (std::size_t i = 0; i < kFrame; i += 64)
        frame[i] = static_cast<char>(levels);
    const int below = Deep(levels - 1, bottom);
    return below + (frame[0] == static_cast<char>(levels) ? 1 : 0);
}

TEST(Fiber, ABodyRunsBetweenItsSuspendsInTurnWithOthers) {
    std::string trace;
    Fiber a([&] {
        trace += "a1 ";
        EXPECT_EQ(Fiber::Current(), &a);
        Fiber::Suspend();
        trace += "a2 ";
        Fiber::Suspend();
        trace += "a3 ";
    });
    Fiber b([&] {
        trace += "b1 ";
        Fiber::Suspend();
        trace += "b2 ";
    });
    EXPECT_EQ(Fiber::Current(), nullptr);
    EXPECT_FALSE(a.Resume());
    EXPECT_FALSE(b.Resume());
    EXPECT_FALSE(a.Resume());
    EXPECT_TRUE(b.Resume());
    EXPECT_TRUE(a.Resume());
    EXPECT_EQ(trace, "a1 b1 a2 b2 a3 ");
    EXPECT_EQ(Fiber::Current(), nullptr);
}

TEST(Fiber, AFiberResumedInsideAnotherGoesBackToIt) {
    std::string trace;
    Fiber outer([&] {
        Fiber inner([&] {
            EXPECT_EQ(Fiber::Current(), &inner);
            trace += "i1 ";
            Fiber::Suspend(); // back to outer, not to the test
            trace += "i2 ";
        });
        EXPECT_FALSE(inner.Resume());
        EXPECT_EQ(Fiber::Current(), &outer);
        trace += "o1 ";
        Fiber::Suspend();
        EXPECT_TRUE(inner.Resume());
        trace += "o2 ";
    });
    EXPECT_FALSE(outer.Resume());
    EXPECT_EQ(trace, "i1 o1 ");
    EXPECT_TRUE(outer.Resume());
    EXPECT_EQ(trace, "i1 o1 i2 o2 ");
}

// A fiber dropped while it waits, deep inside its stack, leaves nothing behind for the fibers
// that get its stack next (the sanitizer builds check that for its poisoned frames too).
TEST(Fiber, AStackLeftUnfinishedServesTheNextFibers) {
    const int levels = static_cast<int>(Fiber::kStackSize / 4 / kFrame);
    for (int round = 0; round < 3; ++round) {
        auto dropped =
            std::make_unique<Fiber>([levels] { Deep(levels, [] { Fiber::Suspend(); }); });
        EXPECT_FALSE(dropped->Resume());
        dropped.reset();
        int reached = 0;
        Fiber next([&] { reached = Deep(levels, [] {}); });
        EXPECT_TRUE(next.Resume());
        EXPECT_EQ(reached, levels);
    }
}

} // namespace
