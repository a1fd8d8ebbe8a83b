// The window's comparison of the report on screen with an older snapshot: which cell of which
// member is marked and why, the status line's words and the members removed.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "export/ReportComparison.h"
#include "export/SnapshotFile.h"
#include "export/SnapshotFixtures.h"

namespace kolmaro {
namespace {

using testing::Account;
using testing::Group;
using testing::kDay;
using testing::Taken;

constexpr const char* kSince = "2026-12-18 09:00 UTC";

// The snapshot of a week before (through its file) compared with today's report, `change`
// applied to today's members.
ReportComparison After(const std::function<void(std::vector<ReportRecord>&)>& change,
                       bool everyController = false) {
    std::ostringstream file;
    WriteSnapshot(SnapshotOf(Taken("2026-12-18T09:00:59Z", everyController), Group()), file);
    const Snapshot before = ReadSnapshot(file.str());
    std::vector<ReportRecord> today = Group();
    for (ReportRecord& r : today)
        r.info.password_age += 7 * kDay;
    change(today);
    return CompareWithReport(before,
                             SnapshotOf(Taken("2026-12-25T09:00:00Z", everyController), today));
}

std::string Tip(const ReportComparison& c, const std::string& member, const std::string& column) {
    const ReportMarks::Mark m = c.marks.At(member, column);
    return m.tip ? *m.tip : std::string();
}

TEST(ReportComparison, MarksTheChangedCellOfTheMembersRow) {
    struct Case {
        const char* name;
        std::function<void(std::vector<ReportRecord>&)> change;
        const char* member;
        const char* column; // where the mark goes
        std::string tip;
    };
    const std::string since = std::string(" in the snapshot of ") + kSince;
    const Case cases[] = {
        {"Comment", [](auto& g) { g[1].info.comment = "on leave"; }, "bob", "Comment",
         "Comment was (empty)" + since},
        {"Renamed, by RID", [](auto& g) { g[1].info.name = "robert"; }, "robert", "UserID",
         "UserID was bob" + since},
        {"Password set", [](auto& g) { g[2].info.password_age = kDay; }, "carol", "PWD Age",
         "PWD Age was 40" + since + " (password reset)"},
        {"Groups",
         [](auto& g) {
             g[0].globalGroups = {"Admins", "Domain Users", "Staff"};
         },
         "alice", "Domain Groups", "Domain Groups was \"Domain Users\" \"Staff\"" + since},
        // No column shows these: the member's own cell tells them.
        {"Disabled", [](auto& g) { g[1].info.flags |= UF_ACCOUNTDISABLE; }, "bob", "UserID",
         "Disabled was No" + since},
        {"Two on one cell", [](auto& g) { g[1].info.flags |= UF_ACCOUNTDISABLE | UF_LOCKOUT; },
         "bob", "UserID", "Disabled was No" + since + "\nLocked Out was No" + since},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportComparison r = After(c.change);
        EXPECT_EQ(r.marks.At(c.member, c.column).kind, CellMark::Changed);
        EXPECT_EQ(Tip(r, c.member, c.column), c.tip);
        EXPECT_EQ(r.changed, 1);
        EXPECT_EQ(r.status, std::string("0 added, 0 removed, 1 changed since ") + kSince);
        // Only that cell: the row's other cells and the other members stay as they were.
        EXPECT_EQ(r.marks.At(c.member, "Full Name").kind, CellMark::None);
        EXPECT_EQ(r.marks.At("alice", "Comment").kind, CellMark::None);
    }
}

TEST(ReportComparison, AddedRowsAreMarkedWholeAndRemovedMembersListed) {
    const ReportComparison r = After([](auto& g) {
        g.erase(g.begin()); // alice left
        g.push_back(Account("dave", 1106));
        g.push_back(Account("erin", 1107));
        g[0].info.full_name = "Bob Stone";
    });
    EXPECT_EQ(r.status, std::string("2 added, 1 removed, 1 changed since ") + kSince);
    for (const char* column : {"UserID", "Comment", "Local Groups"}) {
        EXPECT_EQ(r.marks.At("dave", column).kind, CellMark::Added) << column;
        EXPECT_EQ(Tip(r, "erin", column), std::string("Not in the snapshot of ") + kSince);
    }
    EXPECT_EQ(r.marks.At("alice", "UserID").kind, CellMark::None);
    ASSERT_EQ(r.removedMembers.size(), 1u);
    const std::vector<std::string>& alice = r.removedMembers[0];
    ASSERT_EQ(alice.size(), kSnapshotFieldCount);
    EXPECT_EQ(alice[0], "alice");
    EXPECT_EQ(alice[1], "40"); // the password's age in days, as the report shows it
    std::size_t groups = 0;
    while (kSnapshotFields[groups].key != "domain_groups")
        ++groups;
    EXPECT_EQ(alice[groups], "\"Domain Users\" \"Staff\"");
}

TEST(ReportComparison, ValuesEachControllerKeepsAreMarkedOnlyWhenBothAskedEveryController) {
    const auto logon = [](auto& g) { g[0].info.last_logon += kDay; };
    const ReportComparison one = After(logon);
    EXPECT_TRUE(one.marks.Empty());
    EXPECT_EQ(one.status, std::string("0 added, 0 removed, 0 changed since ") + kSince);
    EXPECT_EQ(one.notes, NotComparedNote());
    EXPECT_NE(one.notes.find("Last Logon"), std::string::npos);

    const ReportComparison every = After(logon, true);
    EXPECT_EQ(every.marks.At("alice", "Last Logon").kind, CellMark::Changed);
    EXPECT_EQ(every.notes, "");
}

TEST(ReportComparison, ReportsFilteredDifferentlySaySo) {
    std::ostringstream file;
    WriteSnapshot(SnapshotOf(Taken("2026-12-18T09:00:59Z", true), Group()), file);
    const Snapshot before = ReadSnapshot(file.str());
    SnapshotHeader locked = Taken("2026-12-25T09:00:00Z", true);
    locked.filter = "locked";
    const ReportComparison r = CompareWithReport(before, SnapshotOf(locked, {}));
    EXPECT_EQ(r.removed, 3);
    EXPECT_EQ(r.notes, "The snapshot's report was filtered with none, this one with locked.");
}

TEST(ReportComparison, TheSnapshotsTimeInUtcMinutes) {
    EXPECT_EQ(SnapshotTimeText("2026-12-18T09:00:59Z"), kSince);
    EXPECT_EQ(SnapshotTimeText(""), "an unknown time");
    EXPECT_EQ(SnapshotTimeText("yesterday"), "an unknown time");
}

} // namespace
} // namespace kolmaro
