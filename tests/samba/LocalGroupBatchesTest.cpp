// The members of a listing asked about several at a time for their local groups: which batch a
// member's call asks about, what an answer tells about each member, and how the batches grow
// and shrink. No server is needed.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "samba/LocalGroupBatches.h"

using namespace kolmaro;
using Known = LocalGroupBatches::Known;

namespace {

// Relative ids 1000, 1001, ... for `count` members.
std::vector<std::uint32_t> Members(std::size_t count) {
    std::vector<std::uint32_t> rids(count);
    std::iota(rids.begin(), rids.end(), 1000u);
    return rids;
}

std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t count) {
    std::vector<std::uint32_t> rids(count);
    std::iota(rids.begin(), rids.end(), first);
    return rids;
}

TEST(LocalGroupBatches, ABatchIsTheMemberAndThoseAfterItNotKnownYet) {
    LocalGroupBatches b(Members(40));
    EXPECT_EQ(b.Take(1002), Range(1002, 16));
    EXPECT_EQ(b.StateOf(1005), Known::Asking);
    EXPECT_EQ(b.StateOf(1001), Known::Unknown);
    // The next one leaves out the members being asked about.
    EXPECT_EQ(b.Take(1000),
              (std::vector<std::uint32_t>{1000, 1001, 1018, 1019, 1020, 1021, 1022, 1023, 1024,
                                          1025, 1026, 1027, 1028, 1029, 1030, 1031}));
    // Nothing for a member being asked about, or one that is not listed.
    EXPECT_TRUE(b.Take(1003).empty());
    EXPECT_TRUE(b.Take(7).empty());
    EXPECT_EQ(b.StateOf(7), Known::Unknown);
}

TEST(LocalGroupBatches, AnAnswerOfNoneCountsForEachAndTheBatchesGrow) {
    LocalGroupBatches b(Members(200));
    b.Answer(b.Take(1000), true);
    for (std::uint32_t rid = 1000; rid < 1016; ++rid)
        EXPECT_EQ(b.StateOf(rid), Known::InNone) << rid;
    EXPECT_EQ(b.StateOf(1016), Known::Unknown);
    EXPECT_EQ(b.Take(1016).size(), 32u);
    EXPECT_EQ(b.BatchSize(), 32u);
    b.Answer(Range(1016, 32), true);
    b.Answer(b.Take(1048), true);
    b.Answer(b.Take(1112), true);
    EXPECT_EQ(b.BatchSize(), LocalGroupBatches::kLargestSize);
}

TEST(LocalGroupBatches, AnAnswerOfSomeTellsNothingOfAnyAndTheBatchesShrink) {
    LocalGroupBatches b(Members(40));
    const auto batch = b.Take(1000);
    b.Answer(batch, false);
    for (const std::uint32_t rid : batch)
        EXPECT_EQ(b.StateOf(rid), Known::Unknown) << rid;
    EXPECT_EQ(b.Take(1000), Range(1000, 4));
    b.Answer(Range(1000, 4), false);
    // Down to one: the member is asked about alone, until members in none follow each other.
    EXPECT_TRUE(b.Take(1000).empty());
    b.AnsweredAlone(false);
    EXPECT_TRUE(b.Take(1001).empty());
    b.AnsweredAlone(true);
    b.AnsweredAlone(true);
    EXPECT_EQ(b.Take(1002), Range(1002, 3));
}

TEST(LocalGroupBatches, AFailedQuestionLeavesTheMembersUnknown) {
    LocalGroupBatches b(Members(20));
    b.Forget(b.Take(1000));
    EXPECT_EQ(b.StateOf(1000), Known::Unknown);
    EXPECT_EQ(b.Take(1000).size(), 16u);
}

// InNone with a server that answers as `answer` says, counting its questions.
struct FakeServer {
    NetStatus status = net_status::Success;
    bool none = true;
    bool raise = false;
    std::vector<std::vector<std::uint32_t>> asked;
    LocalGroupBatches::AskFn Ask() {
        return [this](const std::vector<std::uint32_t>& batch, bool& noneOfThem) {
            asked.push_back(batch);
            if (raise)
                throw std::bad_alloc();
            noneOfThem = none;
            return status;
        };
    }
};

TEST(LocalGroupBatches, InNoneAsksOnceForTheMembersOfABatch) {
    LocalGroupBatches b(Members(20));
    FakeServer server;
    for (std::uint32_t rid = 1000; rid < 1016; ++rid) {
        bool none = false;
        EXPECT_EQ(b.InNone(rid, server.Ask(), none), net_status::Success);
        EXPECT_TRUE(none) << rid;
    }
    EXPECT_EQ(server.asked.size(), 1u);
}

TEST(LocalGroupBatches, InNoneKnowsNothingWhereTheServerFindsSomeOrFails) {
    struct Case {
        const char* name;
        NetStatus status;
        bool none;
        bool raise;
    };
    const Case cases[] = {{"some", net_status::Success, false, false},
                          {"failed", net_status::BadNetPath, true, false},
                          {"raised", net_status::Success, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalGroupBatches b(Members(20));
        FakeServer server{c.status, c.none, c.raise, {}};
        bool none = true;
        if (c.raise) {
            EXPECT_THROW(b.InNone(1000, server.Ask(), none), std::bad_alloc);
        } else {
            EXPECT_EQ(b.InNone(1000, server.Ask(), none), net_status::Success);
            EXPECT_FALSE(none);
        }
        EXPECT_EQ(server.asked.size(), 1u);
        EXPECT_EQ(b.StateOf(1000), Known::Unknown);
        EXPECT_EQ(b.StateOf(1015), Known::Unknown);
    }
    // A member not listed is not asked about.
    LocalGroupBatches b(Members(20));
    FakeServer server;
    bool none = true;
    EXPECT_EQ(b.InNone(5, server.Ask(), none), net_status::Success);
    EXPECT_FALSE(none);
    EXPECT_TRUE(server.asked.empty());
}

} // namespace
