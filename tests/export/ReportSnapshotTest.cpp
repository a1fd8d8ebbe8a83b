// A report's snapshot as the window and the command line make it: the header from what the run
// was asked, and the file written as every save is.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/ReportSnapshot.h"
#include "table/EReportGridError.h"

namespace kolmaro {
namespace {

TEST(ReportSnapshot, TheHeaderSaysWhatTheRunWasAsked) {
    struct Case {
        const char* name;
        FixedReportControls controls;
        std::string filter;
        bool groups, every; // as the header keeps them
    };
    const auto controls = [](bool domain, ReportFilter filter) {
        FixedReportControls c;
        c.domainMode = domain;
        c.groupName = "Staff";
        c.filter = filter;
        c.passwordAttempts = 3;
        c.minPasswordAge = 90;
        c.getGlobalGroups = c.getLocalGroups = c.askEveryController = true;
        return c;
    };
    const Case cases[] = {
        {"Domain", controls(true, ReportFilter::None), "none", true, true},
        // A server has no domain groups and one controller: itself.
        {"Server", controls(false, ReportFilter::LockedOnly), "locked", false, false},
        {"Disabled", controls(true, ReportFilter::DisabledOnly), "disabled", true, true},
        {"Bad passwords", controls(true, ReportFilter::BadPasswordsOnly), "bad-passwords=3", true,
         true},
        {"Password age", controls(true, ReportFilter::PasswordAge), "password-age=90", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotHeader h = PlannedSnapshotHeader(c.controls, "CORP");
        EXPECT_EQ(h.target, "CORP");
        EXPECT_EQ(h.group, "Staff");
        EXPECT_EQ(h.filter, c.filter);
        EXPECT_EQ(h.globalGroups, c.groups);
        EXPECT_EQ(h.localGroups, c.groups);
        EXPECT_EQ(h.everyController, c.every);
        FinishSnapshotHeader(h, "\\\\DC1", {});
        EXPECT_EQ(h.controllers, std::vector<std::string>{h.domainMode ? "\\\\DC1" : "CORP"});
        EXPECT_TRUE(IsoUtcSeconds(h.taken)) << h.taken;
        FinishSnapshotHeader(h, "\\\\DC1", {"DC1", "DC2"});
        EXPECT_EQ(h.controllers, (std::vector<std::string>{"DC1", "DC2"}));
    }
}

Snapshot OneMember() {
    FixedReportControls c;
    c.groupName = "Staff";
    ReportRecord alice;
    alice.info.name = "alice";
    alice.info.user_id = 1103;
    SnapshotHeader h = PlannedSnapshotHeader(c, "CORP");
    FinishSnapshotHeader(h, "DC1", {});
    return SnapshotOf(h, {alice});
}

TEST(ReportSnapshot, TheFileReadsBackAndReplacesTheOldOneWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("staff.json")).toStdString();
    {
        QFile old(QString::fromStdString(path));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file, longer than the snapshot that replaces it ....................."
                  "........................................................................."
                  "........................................................................."
                  "........................................................................."
                  ".........................................................................");
    }
    WriteSnapshotFile(OneMember(), path);
    const Snapshot back = ReadSnapshotFile(path);
    EXPECT_EQ(back.header.group, "Staff");
    ASSERT_EQ(back.members.size(), 1u);
    EXPECT_EQ(back.members[0].rid, 1103u);
    // Nothing of the writing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("staff.json")});
}

TEST(ReportSnapshot, AFileThatCannotBeWrittenSaysWhy) {
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"/dev/full", "Cannot write file /dev/full: No space left on device"},
        {"/nonexistent-folder/staff.json", "Cannot create file /nonexistent-folder/staff.json"},
    };
    for (const auto& c : cases) {
        try {
            WriteSnapshotFile(OneMember(), c.path);
            ADD_FAILURE() << c.path << " was written";
        } catch (const EReportGridError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

} // namespace
} // namespace kolmaro
