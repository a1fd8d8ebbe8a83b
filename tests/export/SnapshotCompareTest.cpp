// Comparing two snapshots of a group: each kind of change once, and what is not compared.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "export/SnapshotCompare.h"
#include "export/SnapshotFile.h"
#include "export/SnapshotFixtures.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

using testing::Account;
using testing::Group;
using testing::kDay;
using testing::Taken;

// The week-old snapshot and today's report, `change` applied to today's members; the snapshot
// goes through its file, as it does between two runs.
SnapshotChanges ChangesAfter(const std::function<void(std::vector<ReportRecord>&)>& change,
                             Snapshot* beforeOut = nullptr, Snapshot* afterOut = nullptr) {
    std::ostringstream file;
    WriteSnapshot(SnapshotOf(Taken("2027-01-01T00:00:00Z"), Group()), file);
    static Snapshot before, after;
    before = ReadSnapshot(file.str());
    std::vector<ReportRecord> today = Group();
    for (ReportRecord& r : today)
        r.info.password_age += 7 * kDay; // a week older
    change(today);
    after = SnapshotOf(Taken("2027-01-08T00:00:00Z"), today);
    if (beforeOut)
        *beforeOut = before;
    if (afterOut)
        *afterOut = after;
    return CompareSnapshots(before, after);
}

std::string Text(const SnapshotChanges& changes) {
    Snapshot before, after;
    before.header = Taken("2027-01-01T00:00:00Z");
    after.header = Taken("2027-01-08T00:00:00Z");
    std::ostringstream out;
    WriteChangesText(changes, before, after, out);
    return out.str();
}

TEST(SnapshotCompare, TellsEachKindOfChangeOnce) {
    struct Case {
        const char* name;
        std::function<void(std::vector<ReportRecord>&)> change;
        std::vector<std::string> lines; // what the text holds, in order
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&) {}, {"No changes."}},
        {"added",
         [](auto& g) { g.push_back(Account("dave", 1201)); },
         {"Added:   dave (RID 1201)\n", "1 change: 1 added, 0 removed, 0 changed."}},
        {"removed",
         [](auto& g) { g.erase(g.begin() + 1); },
         {"Removed: bob (RID 1104)\n", "1 change: 0 added, 1 removed, 0 changed."}},
        {"renamed is one change",
         [](auto& g) { g[0].info.name = "alice.brown"; },
         {"Changed: alice.brown (RID 1103)\n    UserID: alice \u2192 alice.brown\n",
          "1 change: 0 added, 0 removed, 1 changed."}},
        {"disabled",
         [](auto& g) { g[1].info.flags |= UF_ACCOUNTDISABLE; },
         {"Changed: bob (RID 1104)\n    Disabled: No \u2192 Yes\n"}},
        {"locked",
         [](auto& g) { g[2].info.flags |= UF_LOCKOUT; },
         {"Changed: carol (RID 1105)\n    Locked Out: No \u2192 Yes\n"}},
        {"password reset",
         [](auto& g) { g[0].info.password_age = 2 * kDay; },
         {"Changed: alice (RID 1103)\n    PWD Age: 40 \u2192 2 (password reset)\n"}},
        {"expiry set",
         [](auto& g) { g[0].info.acct_expires = 1798761600; },
         {"    Acct Expires: Never \u2192 2027-01-01T00:00:00Z\n"}},
        {"group membership",
         [](auto& g) {
             g[1].globalGroups = {"Staff", "Domain Admins", "Domain Users"};
         },
         {"Changed: bob (RID 1104)\n    Domain Groups: \"Domain Users\" \"Staff\" \u2192 "
          "\"Domain Admins\" \"Domain Users\" \"Staff\"\n"}},
        {"the same groups in another order",
         [](auto& g) {
             g[1].globalGroups = {"Staff", "Domain Users"};
         },
         {"No changes."}},
        {"values one controller keeps are not compared",
         [](auto& g) {
             g[0].info.last_logon += 3600;
             g[0].info.num_logons = 11;
             g[0].info.bad_pw_count = 2;
         },
         {"Last Logon, Last Logoff, Bad Pwds and NumLogons are not compared", "No changes."}},
        {"groups the new run did not read are no change",
         [](auto& g) { g[0].globalGroupsRead = false; },
         {"No changes."}},
        {"removed, added and changed together",
         [](auto& g) {
             g.erase(g.begin());
             g.insert(g.begin(), Account("erin", 1300));
             g[1].info.full_name = "Bob Carter";
         },
         {"Removed: alice (RID 1103)\nAdded:   erin (RID 1300)\nChanged: bob (RID 1104)\n"
          "    Full Name: (empty) \u2192 Bob Carter\n",
          "3 changes: 1 added, 1 removed, 1 changed."}},
    };
    for (const Case& c : cases) {
        const std::string text = Text(ChangesAfter(c.change));
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": " << line << "\nin\n" << text;
            if (found != std::string::npos)
                at = found + line.size();
        }
    }
}

TEST(SnapshotCompare, AgeingAloneIsNoReset) {
    // A week on, the age has grown by the week, or a little less as the run took its time.
    for (const std::uint32_t less : {0u, 1800u}) {
        const SnapshotChanges changes =
            ChangesAfter([less](auto& g) { g[0].info.password_age -= less; });
        EXPECT_FALSE(changes.Any()) << less;
    }
}

TEST(SnapshotCompare, TheTextSaysWhenTheReportsWereMadeDifferently) {
    struct Case {
        void (*change)(SnapshotHeader&, SnapshotHeader&);
        const char* line;
    } cases[] = {
        {[](SnapshotHeader& b, SnapshotHeader&) { b.filter = "locked"; },
         "\nThe snapshot's report was filtered with locked, this one with none.\n"},
        {[](SnapshotHeader& b, SnapshotHeader&) { b.nested = true; },
         "\nThe snapshot's report included the members of nested groups, this one does not.\n"},
        {[](SnapshotHeader&, SnapshotHeader& a) { a.nested = true; },
         "\nThe snapshot's report left out the members of nested groups, this one includes "
         "them.\n"},
    };
    for (const Case& c : cases) {
        Snapshot before, after;
        before.header = Taken("2027-01-01T00:00:00Z");
        after.header = Taken("2027-01-08T00:00:00Z");
        c.change(before.header, after.header);
        std::ostringstream out;
        WriteChangesText(CompareSnapshots(before, after), before, after, out);
        EXPECT_NE(out.str().find(c.line), std::string::npos) << out.str();
    }
    Snapshot same;
    same.header = Taken("2027-01-01T00:00:00Z");
    same.header.nested = true;
    std::ostringstream out;
    WriteChangesText(CompareSnapshots(same, same), same, same, out);
    EXPECT_EQ(out.str().find("nested"), std::string::npos) << out.str();
}

TEST(SnapshotCompare, ValuesOfEveryControllerAreComparedWhenBothAskedThem) {
    std::vector<ReportRecord> today = Group();
    today[0].info.num_logons = 11;
    SnapshotHeader h = Taken("2027-01-01T00:00:00Z");
    h.everyController = true;
    const Snapshot before = SnapshotOf(h, Group());
    const Snapshot after = SnapshotOf(h, today);
    const SnapshotChanges changes = CompareSnapshots(before, after);
    ASSERT_EQ(changes.members.size(), 1u);
    ASSERT_EQ(changes.members[0].values.size(), 1u);
    EXPECT_EQ(kSnapshotFields[changes.members[0].values[0].field].key, "num_logons");
    EXPECT_EQ(Text(changes).find("not compared"), std::string::npos);
}

TEST(SnapshotCompare, AMemberKnownOnlyByItsSidIsMatchedByIt) {
    ReportRecord unnamed;
    unnamed.unnamedSid = "S-1-5-21-1-2-3-1199";
    const Snapshot before = SnapshotOf(Taken("2027-01-01T00:00:00Z"), {unnamed});
    ReportRecord other = unnamed;
    other.unnamedSid = "S-1-5-21-1-2-3-1200";
    const Snapshot after = SnapshotOf(Taken("2027-01-08T00:00:00Z"), {unnamed, other});
    const std::string text = Text(CompareSnapshots(before, after));
    EXPECT_NE(text.find("\nAdded:   S-1-5-21-1-2-3-1200\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n1 change: 1 added, 0 removed, 0 changed.\n"), std::string::npos) << text;
}

TEST(SnapshotCompare, RefusesAnotherGroupDomainOrVersion) {
    struct Case {
        const char* name;
        std::function<void(SnapshotHeader&)> change; // to the snapshot's header
        std::string refusal;                         // empty: compared
    };
    const std::vector<Case> cases = {
        {"the same", [](auto&) {}, ""},
        {"names in another case", [](auto& h) { h.target = "corp", h.group = "STAFF"; }, ""},
        {"another group", [](auto& h) { h.group = "Finance"; },
         "the snapshot is of the group Finance, not of Staff"},
        {"another domain", [](auto& h) { h.target = "LAB"; },
         "the snapshot is of the domain LAB, not of the domain CORP"},
        {"a server of the same name", [](auto& h) { h.domainMode = false; },
         "the snapshot is of the server CORP, not of the domain CORP"},
        {"a later format", [](auto& h) { h.formatVersion = kSnapshotFormatVersion + 1; },
         "the snapshot has format version 2, and this program reads versions up to 1"},
    };
    for (const Case& c : cases) {
        SnapshotHeader old = Taken("2027-01-01T00:00:00Z");
        c.change(old);
        EXPECT_EQ(ComparisonRefusal(old, Taken("2027-01-08T00:00:00Z")), c.refusal) << c.name;
    }
}

TEST(SnapshotCompare, JsonAndTableHoldTheSameChanges) {
    Snapshot before, after;
    const SnapshotChanges changes = ChangesAfter(
        [](auto& g) {
            g.erase(g.begin() + 2);
            g[0].info.flags |= UF_ACCOUNTDISABLE;
            g[0].info.full_name = "Alice \"Al\" Brown";
        },
        &before, &after);
    std::ostringstream out;
    WriteChangesJson(changes, before, after, out);
    QJsonParseError error;
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(out.str()), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.str();
    EXPECT_EQ(doc["before"].toObject()["taken"].toString(), "2027-01-01T00:00:00Z");
    EXPECT_EQ(doc["not_compared"].toArray().size(), 4);
    const QJsonArray list = doc["changes"].toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["change"].toString(), "removed");
    EXPECT_EQ(list[0]["rid"].toInt(), 1105);
    EXPECT_EQ(list[1]["change"].toString(), "changed");
    const QJsonArray values = list[1]["values"].toArray();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0]["value"].toString(), "full_name");
    EXPECT_EQ(values[0]["after"].toString(), "Alice \"Al\" Brown");
    EXPECT_EQ(values[1]["value"].toString(), "disabled");
    EXPECT_EQ(values[1]["before"].toBool(true), false);
    EXPECT_EQ(values[1]["after"].toBool(false), true);

    ReportTable table(ChangesTableSettings());
    FillChangesTable(changes, table);
    const std::vector<std::vector<std::string>> expected = {
        {"Change", "UserID", "RID", "SID", "Value", "Before", "After"},
        {"removed", "carol", "1105", "", "", "", ""},
        {"changed", "alice", "1103", "", "Full Name", "(empty)", "Alice \"Al\" Brown"},
        {"changed", "alice", "1103", "", "Disabled", "No", "Yes"},
        {"not compared", "", "", "", "Last Logon", "", ""},
        {"not compared", "", "", "", "Last Logoff", "", ""},
        {"not compared", "", "", "", "Bad Pwds", "", ""},
        {"not compared", "", "", "", "NumLogons", "", ""},
    };
    ASSERT_EQ(table.RowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            EXPECT_EQ(table.Cell(c, r), expected[r][c]) << r << ", " << c;
}

} // namespace
} // namespace kolmaro
