#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "directory/ControllerMerge.h"

using namespace kolmaro;

namespace {

constexpr NetStatus kOk = net_status::Success;
constexpr NetStatus kDown = net_status::BadNetPath;
constexpr std::uint32_t kEnd = TIMEQ_FOREVER;
constexpr std::uint32_t kMax = 0xFFFFFFFFu;

// One controller's answer: the fields that differ between controllers.
struct Answer {
    NetStatus status = kOk;
    bool pdc = false;
    std::uint32_t lastLogon = 0, lastLogoff = 0, numLogons = 0, badPwds = 0;
    bool locked = false;
};

struct Merged {
    std::uint32_t lastLogon, lastLogoff, numLogons, badPwds;
    bool locked;
    friend bool operator==(const Merged&, const Merged&) = default;
};

void PrintTo(const Merged& m, std::ostream* os) {
    *os << "{logon " << m.lastLogon << ", logoff " << m.lastLogoff << ", logons " << m.numLogons
        << ", bad " << m.badPwds << (m.locked ? ", locked}" : "}");
}

std::vector<ControllerRecord> Records(const std::vector<Answer>& answers) {
    std::vector<ControllerRecord> records;
    for (const Answer& a : answers) {
        ControllerRecord r;
        r.status = a.status;
        r.pdcEmulator = a.pdc;
        r.info.name = "alice";
        r.info.flags = 0x0201 | (a.locked ? UF_LOCKOUT : 0);
        r.info.last_logon = a.lastLogon;
        r.info.last_logoff = a.lastLogoff;
        r.info.num_logons = a.numLogons;
        r.info.bad_pw_count = a.badPwds;
        records.push_back(r);
    }
    return records;
}

std::optional<Merged> Merge(const std::vector<Answer>& answers) {
    const std::optional<UserInfo3> info = MergeControllerRecords(Records(answers));
    if (!info)
        return std::nullopt;
    return Merged{info->last_logon, info->last_logoff, info->num_logons, info->bad_pw_count,
                  (info->flags & UF_LOCKOUT) != 0};
}

TEST(ControllerMergeTest, PerControllerFieldsFollowTheDomainRules) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        std::optional<Merged> expected;
    };
    const std::vector<Case> cases = {
        {"one controller is its own answer",
         {{kOk, true, 1000, 900, 7, 2, true}},
         Merged{1000, 900, 7, 2, true}},
        {"the newest logon wins wherever it is, and the counts add up",
         {{kOk, true, 1000, 0, 3, 0, false},
          {kOk, false, 5000, 0, 4, 0, false},
          {kOk, false, 2000, 0, 5, 0, false}},
         Merged{5000, 0, 12, 0, false}},
        {"a logon at any controller is no longer \"Never\"",
         {{kOk, true, 0, 0, 0, 0, false}, {kOk, false, 4000, 0, 2, 0, false}},
         Merged{4000, 0, 2, 0, false}},
        {"Never only when no controller has a logon",
         {{kOk, false, 0, 0, 0, 0, false}, {kOk, true, 0, 0, 0, 0, false}},
         Merged{0, 0, 0, 0, false}},
        {"a logoff moment beats both forms of never, the newest wins",
         {{kOk, false, 0, kEnd, 0, 0, false},
          {kOk, false, 0, 3000, 0, 0, false},
          {kOk, false, 0, 0, 0, 0, false},
          {kOk, false, 0, 2000, 0, 0, false}},
         Merged{0, 3000, 0, 0, false}},
        {"no logoff anywhere keeps the first controller's never",
         {{kOk, false, 0, kEnd, 0, 0, false}, {kOk, false, 0, 0, 0, 0, false}},
         Merged{0, kEnd, 0, 0, false}},
        {"the PDC emulator's bad-password count, even when lower",
         {{kOk, false, 0, 0, 0, 4, false},
          {kOk, true, 0, 0, 0, 1, false},
          {kOk, false, 0, 0, 0, 2, false}},
         Merged{0, 0, 0, 1, false}},
        {"the PDC emulator's zero counts too",
         {{kOk, false, 0, 0, 0, 2, false}, {kOk, true, 0, 0, 0, 0, false}},
         Merged{0, 0, 0, 0, false}},
        {"without the PDC emulator the highest count",
         {{kOk, false, 0, 0, 0, 1, false},
          {kDown, true, 0, 0, 0, 0, false},
          {kOk, false, 0, 0, 0, 3, false}},
         Merged{0, 0, 0, 3, false}},
        {"locked out when any controller says so",
         {{kOk, true, 0, 0, 0, 0, false}, {kOk, false, 0, 0, 0, 3, true}},
         Merged{0, 0, 0, 0, true}},
        {"a controller that did not answer is left out entirely",
         {{kDown, false, 9000, 9000, 50, 9, true},
          {kOk, true, 1000, 0, 1, 0, false},
          {net_status::UserNotFound, false, 8000, 8000, 40, 8, true}},
         Merged{1000, 0, 1, 0, false}},
        {"the logon counts add up without wrapping",
         {{kOk, false, 0, 0, kMax - 1, 0, false}, {kOk, false, 0, 0, 5, 0, false}},
         Merged{0, 0, kMax, 0, false}},
        {"no controller answered",
         {{kDown, true}, {net_status::AccessDenied, false}},
         std::nullopt},
        {"no controller at all", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Merge(c.answers), c.expected) << c.what;
}

TEST(ControllerMergeTest, OtherFieldsAreTheFirstAnsweringControllers) {
    std::vector<ControllerRecord> records(3);
    records[0].status = kDown;
    records[0].info.comment = "from the controller that is down";
    records[1].info.name = "alice";
    records[1].info.comment = "first answer";
    records[1].info.flags = UF_ACCOUNTDISABLE;
    records[1].info.password_age = 100;
    records[1].info.user_id = 1104;
    records[2].pdcEmulator = true;
    records[2].info.name = "alice";
    records[2].info.comment = "second answer";
    records[2].info.flags = 0x0200 | UF_LOCKOUT;
    records[2].info.password_age = 200;
    records[2].info.user_id = 1104;

    const std::optional<UserInfo3> merged = MergeControllerRecords(records);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->comment, "first answer");
    EXPECT_EQ(merged->password_age, 100u);
    // Of the other controllers' flags only the lockout is taken.
    EXPECT_EQ(merged->flags, UF_ACCOUNTDISABLE | UF_LOCKOUT);
}

} // namespace
