// Snapshots of reports with nested groups: the path each member came by ("Member Through"),
// written, read back and compared, on the built-in sample domain's "All Company".
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/CursorControl.h"
#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "export/SnapshotCompare.h"
#include "export/SnapshotFile.h"
#include "sample/SampleDirectory.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

class QuietHost final : public ReportHost {
public:
    void SetStatusText(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    void ProcessEvents() override {}
};

// The snapshot of "All Company" as `kolmaro report --format snapshot [--nested]` makes it.
Snapshot SnapshotOfAllCompany(SampleDirectory& sample, bool nested) {
    NoCursor cursor;
    DirectoryAccess dir{sample, cursor};
    dir.QueryTarget = "CORP";
    dir.DCName = "\\\\DC1";
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    report.KeepRecords(true);
    FixedReportControls controls;
    controls.groupName = "All Company";
    controls.includeNested = nested;
    QuietHost host;
    report.Run(controls, host);
    SnapshotHeader h;
    h.target = "CORP";
    h.group = "All Company";
    h.nested = nested;
    h.taken = "2027-01-02T11:00:00Z";
    return SnapshotOf(h, report.Records());
}

std::string Written(const Snapshot& s) {
    std::ostringstream out;
    WriteSnapshot(s, out);
    return out.str();
}

const SnapshotMember* MemberNamed(const Snapshot& s, const std::string& name) {
    for (const SnapshotMember& m : s.members)
        if (m.values[0] == name)
            return &m;
    return nullptr;
}

// Each member's path, as Python's json module reads the file: a string, empty for a direct member.
TEST(SnapshotNested, KeepsTheWayEachMemberCameIn) {
    SampleDirectory sample = SampleDirectory::BuiltIn();
    const std::string text = Written(SnapshotOfAllCompany(sample, true));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("nested.json");
    { std::ofstream(path.toStdString()) << text; }
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import json,sys\n"
                  "for m in json.load(open(sys.argv[1], encoding='utf-8'))['members']:\n"
                  "    print(m['name'] + '\\t' + json.dumps(m['member_through']))",
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::map<std::string, std::string> through;
    std::istringstream lines(python.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);)
        through[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
    EXPECT_EQ(through.size(), 15u);
    const std::map<std::string, std::string> expected = {
        {"it.admin", "\"\""},
        {"ben.carter", "\"Departments > Sales\""},
        {"nina.berg", "\"Departments > Core Team\""},
        {"henry.ford", "\"Departments > Core Team > Cycle A > Cycle B\""},
    };
    for (const auto& [user, json] : expected)
        EXPECT_EQ(through[user], json) << user;

    // Read back as written.
    const Snapshot back = ReadSnapshot(text);
    ASSERT_NE(MemberNamed(back, "henry.ford"), nullptr);
    EXPECT_EQ(MemberNamed(back, "henry.ford")->values[kMemberThroughField],
              "Departments > Core Team > Cycle A > Cycle B");
    EXPECT_EQ(MemberNamed(back, "it.admin")->values[kMemberThroughField], "");
}

// Without nested groups the file has no such key, so it reads in programs that never knew it;
// a file without it reads as a snapshot that did not keep the path.
TEST(SnapshotNested, AReportOfDirectMembersWritesNoPath) {
    SampleDirectory sample = SampleDirectory::BuiltIn();
    const std::string text = Written(SnapshotOfAllCompany(sample, false));
    EXPECT_EQ(text.find("member_through"), std::string::npos) << text;
    const Snapshot back = ReadSnapshot(text);
    ASSERT_EQ(back.members.size(), 1u);
    EXPECT_FALSE(back.members[0].values[kMemberThroughField].has_value());
}

// A member that comes by another way is one change of Member Through; a side that did not keep
// the path changes nothing.
TEST(SnapshotNested, AnotherWayInIsAChange) {
    SampleDirectory before = SampleDirectory::BuiltIn();
    SampleDirectory after = SampleDirectory::BuiltIn();
    after.AddGroupMember("CORP", "All Company", "ben.carter"); // direct now, as well
    after.AddGroupMember("CORP", "Core Team", "henry.ford");   // no longer through the cycle
    const Snapshot old = ReadSnapshot(Written(SnapshotOfAllCompany(before, true)));
    const Snapshot now = ReadSnapshot(Written(SnapshotOfAllCompany(after, true)));
    const SnapshotChanges changes = CompareSnapshots(old, now);
    std::map<std::string, std::vector<ValueChange>> changed;
    for (const MemberChange& c : changes.members) {
        EXPECT_EQ(c.kind, MemberChangeKind::Changed) << *c.member->values[0];
        changed[*c.member->values[0]] = c.values;
    }
    ASSERT_EQ(changed.size(), 2u);
    for (const auto& [user, path] : std::map<std::string, std::string>{
             {"ben.carter", ""}, {"henry.ford", "Departments > Core Team"}}) {
        ASSERT_EQ(changed[user].size(), 1u) << user;
        EXPECT_EQ(changed[user][0].field, kMemberThroughField);
        EXPECT_EQ(changed[user][0].after, path);
    }
    std::ostringstream text;
    WriteChangesText(changes, old, now, text);
    EXPECT_NE(text.str().find("    Member Through: Departments > Sales \u2192 (empty)\n"),
              std::string::npos)
        << text.str();

    // it.admin is on both sides, with its path on one only.
    const Snapshot direct = ReadSnapshot(Written(SnapshotOfAllCompany(before, false)));
    for (const auto& [from, to] : {std::pair{&direct, &old}, std::pair{&old, &direct}})
        for (const MemberChange& c : CompareSnapshots(*from, *to).members)
            EXPECT_NE(c.kind, MemberChangeKind::Changed) << *c.member->values[0];
}

} // namespace
} // namespace kolmaro
