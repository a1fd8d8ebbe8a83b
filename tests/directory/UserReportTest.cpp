#include <gtest/gtest.h>

#include "directory/DirectoryFixtures.h"
#include "directory/ENTException.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "support/ColumnTitles.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

class UserReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        ReloadTimeZone();
        dir.QueryTarget = "CORP";
        dir.DCName = "\\\\DC1";
        controls.groupName = "Five";
    }

    std::vector<std::string> Column(int storedCol) const {
        std::vector<std::string> texts;
        for (int r = 1; r < table.RowCount(); ++r)
            texts.push_back(table.Cell(storedCol, r));
        return texts;
    }
    std::vector<std::string> Row(int row) const {
        std::vector<std::string> texts;
        for (int c = 0; c < kReportColumnCount; ++c)
            texts.push_back(table.Cell(c, row));
        return texts;
    }
    void ExpectHeaderRow() const {
        EXPECT_EQ(table.FixedRows(), 1);
        for (int c = 0; c < kReportColumnCount; ++c)
            EXPECT_EQ(table.Cell(c, 0), test::kColumnTitles[static_cast<std::size_t>(c)]);
    }
    void Run() { report.Run(controls, host); }

    SampleDirectory sample = SmallDirectory();
    CountingCursor cursor;
    DirectoryAccess dir{sample, cursor};
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    FixedReportControls controls;
    RecordingHost host;
};

TEST_F(UserReportTest, FiltersChooseTheDisplayedMembers) {
    struct Case {
        ReportFilter filter;
        int threshold;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {ReportFilter::None, 0, {"locked", "disabled", "fresh", "almost", "old"}},
        {ReportFilter::LockedOnly, 0, {"locked"}},
        {ReportFilter::DisabledOnly, 0, {"disabled"}},
        {ReportFilter::BadPasswordsOnly, 0, {"locked", "disabled", "fresh", "almost", "old"}},
        {ReportFilter::BadPasswordsOnly, 3, {"locked", "disabled"}}, // 3 or more
        {ReportFilter::BadPasswordsOnly, -1, {"locked", "disabled", "fresh", "almost", "old"}},
        {ReportFilter::PasswordAge, 30, {"old"}},          // 30 days 23 hours is 30 days
        {ReportFilter::PasswordAge, 0, {"almost", "old"}}, // an hour-old password is hidden
        {ReportFilter::PasswordAge, -1, {"locked", "disabled", "fresh", "almost", "old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "filter " << static_cast<int>(c.filter) << " N=" << c.threshold);
        controls.filter = c.filter;
        controls.passwordAttempts = controls.minPasswordAge = c.threshold;
        Run();
        EXPECT_EQ(Column(0), c.shown);
        EXPECT_EQ(host.status,
                  "Displayed " + std::to_string(c.shown.size()) + " of 5 users (from DC1).");
        ExpectHeaderRow();
    }
}

TEST_F(UserReportTest, ColumnsFollowTheAccountRecord) {
    UserInfo3 u = User("jürgen");
    u.password_age = 45 * kDay + 5;
    u.priv = 2;
    u.home_dir_drive = "H:";
    u.home_dir = "\\\\fs1\\home\\jürgen";
    u.comment = "Buyer, \"Munich\" <B>bold</B> & co";
    u.script_path = "logon.cmd";
    u.full_name = "Jürgen Müller";
    u.usr_comment = "line one\r\nline two";
    u.last_logon = static_cast<std::uint32_t>(FromLocalCivilTime({2024, 3, 14, 0, 0, 0, 0}));
    u.last_logoff = static_cast<std::uint32_t>(FromLocalCivilTime({2024, 3, 14, 22, 5, 9, 0}));
    u.acct_expires = 0;
    u.bad_pw_count = 4;
    u.num_logons = 1234;
    u.profile = "\\\\fs1\\profiles\\j";
    u.password_expired = 1;
    sample.AddUser("CORP", u);
    UserInfo3 v = User("guest");
    v.priv = 0;
    sample.AddUser("CORP", v);
    UserInfo3 w = User("odd");
    w.priv = 3;
    w.password_expired = 2;
    w.last_logoff = TIMEQ_FOREVER; // the end of time: never logged off
    sample.AddUser("CORP", w);
    sample.AddGroup("CORP", "Mixed");
    for (const char* n : {"jürgen", "guest", "odd"})
        sample.AddGroupMember("CORP", "Mixed", n);
    sample.AddGroupMember("CORP", "Sales", "jürgen");
    sample.AddGroupMember("CORP", "Five", "jürgen");
    sample.AddLocalGroupMember("CORP", "Printers", "jürgen");

    controls.groupName = "Mixed";
    controls.getGlobalGroups = controls.getLocalGroups = true;
    Run();

    EXPECT_EQ(Row(1), (std::vector<std::string>{
                          "jürgen", "45", "Admin", "H:", "\\\\fs1\\home\\jürgen",
                          "Buyer, \"Munich\" <B>bold</B> & co", "logon.cmd", "Jürgen Müller",
                          "line one\r\nline two", "3/14/2024", "3/14/2024 10:05:09 PM",
                          "12/31/1969 7:00:00 PM", "4", "1234", "\\\\fs1\\profiles\\j", "Yes",
                          " \"Five\" \"Sales\" \"Mixed\"", " \"Printers\""}));
    EXPECT_EQ(Row(2),
              (std::vector<std::string>{"guest", "0", "Guest", "", "", "", "", "", "", "Never",
                                        "Never", "Never", "0", "0", "", "No", " \"Mixed\"", ""}));
    EXPECT_EQ(table.Cell(2, 3), ""); // privilege 3
    EXPECT_EQ(table.Cell(10, 3), "Never");
    // Other fields are unsigned: 0xFFFFFFFF is the last second the field holds.
    EXPECT_EQ(DateTimeText(TIMEQ_FOREVER, RegionalSettings::UnitedStates()), "2/7/2106 1:28:15 AM");
    EXPECT_EQ(table.Cell(15, 3), "No");
    EXPECT_EQ(host.status, "Displayed 3 of 3 users (from DC1).");
}

TEST_F(UserReportTest, TimeFieldsAreUnsignedAcrossTheYear2038) {
    struct Case {
        std::uint32_t seconds;
        const char* logon;
        const char* logoff;
        const char* expires;
    };
    // New York time; the field's signed range ends at 2038-01-19 03:14:07 UTC.
    const Case cases[] = {
        {0x7FFFFFFFu, "1/18/2038 10:14:07 PM", "1/18/2038 10:14:07 PM", "1/18/2038 10:14:07 PM"},
        {0x80000000u, "1/18/2038 10:14:08 PM", "1/18/2038 10:14:08 PM", "1/18/2038 10:14:08 PM"},
        {2219054400u, "4/26/2040 8:00:00 AM", "4/26/2040 8:00:00 AM", "4/26/2040 8:00:00 AM"},
        {0xFFFFFFFEu, "2/7/2106 1:28:14 AM", "2/7/2106 1:28:14 AM", "2/7/2106 1:28:14 AM"},
        {0xFFFFFFFFu, "2/7/2106 1:28:15 AM", "Never", "Never"},
        {0, "Never", "Never", "12/31/1969 7:00:00 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        SampleDirectory one;
        one.AddDomain("CORP", "\\\\DC1");
        UserInfo3 u = User("future");
        u.last_logon = u.last_logoff = u.acct_expires = c.seconds;
        one.AddUser("CORP", u);
        one.AddGroup("CORP", "Staff");
        one.AddGroupMember("CORP", "Staff", "future");
        DirectoryAccess access{one, cursor};
        access.DCName = "\\\\DC1";
        UserReport run{access, table, cursor, RegionalSettings::UnitedStates()};
        controls.groupName = "Staff";
        run.Run(controls, host);
        EXPECT_EQ(table.Cell(9, 1), c.logon);
        EXPECT_EQ(table.Cell(10, 1), c.logoff);
        EXPECT_EQ(table.Cell(11, 1), c.expires);
    }
}

TEST_F(UserReportTest, ServerModeReadsTheServerAndLeavesGroupColumnsEmpty) {
    dir.QueryTarget = "\\\\FS1";
    controls.domainMode = false;
    controls.groupName = "Share Editors";
    controls.getGlobalGroups = controls.getLocalGroups = true;
    Run();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"scanner", "backup"}));
    EXPECT_EQ(Column(16), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Column(17), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(sample.CallCount(NetCall::UserGetGroups) +
                  sample.CallCount(NetCall::UserGetLocalGroups),
              0u);
}

TEST_F(UserReportTest, AMemberNoOneCanNameIsARowOfItsSidAlone) {
    // Legacy: backup, a SID no one can name, then another own account after it.
    const std::string orphan = "S-1-5-21-9-9-9-1199";
    sample.AddLocalGroupMember("FS1", "Legacy", "scanner");
    dir.QueryTarget = "\\\\FS1";
    controls.domainMode = false;
    controls.groupName = "Legacy";
    controls.getGlobalGroups = controls.getLocalGroups = true;
    struct Case {
        ReportFilter filter;
        int threshold;
        std::vector<std::string> shown;
    };
    // An empty cell meets no condition: every filter but none leaves the SID out, even one
    // whose threshold every account passes.
    const std::vector<Case> cases = {
        {ReportFilter::None, 0, {"backup", orphan, "scanner"}},
        {ReportFilter::LockedOnly, 0, {}},
        {ReportFilter::DisabledOnly, 0, {}},
        {ReportFilter::BadPasswordsOnly, -1, {"backup", "scanner"}},
        {ReportFilter::PasswordAge, -1, {"backup", "scanner"}},
    };
    // Directly, and on the directory thread, where the calls of the members after it are read
    // ahead.
    for (const bool onThread : {false, true}) {
        DirectoryThread thread(sample);
        DirectoryAccess threaded(thread, cursor);
        threaded.QueryTarget = dir.QueryTarget;
        UserReport run(onThread ? threaded : dir, table, cursor, RegionalSettings::UnitedStates());
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "thread " << onThread << " filter " << static_cast<int>(c.filter));
            controls.filter = c.filter;
            controls.passwordAttempts = controls.minPasswordAge = c.threshold;
            sample.ClearCallLog();
            run.Run(controls, host);
            EXPECT_EQ(Column(0), c.shown);
            EXPECT_EQ(host.status, "Displayed " + std::to_string(c.shown.size()) + " of 3 users.");
            EXPECT_EQ(run.MemberNames(), (std::vector<std::string>{"backup", orphan, "scanner"}));
            // Nothing is asked about it: a record call with a SID for a name would fail the run.
            EXPECT_EQ(sample.CallCount(NetCall::UserGetInfo), 2u);
            for (const NetCallRecord& call : sample.CallLog()) {
                if (call.call != NetCall::LookupAccountSid) {
                    EXPECT_NE(call.argument, orphan) << NetCallName(call.call);
                }
            }
            if (c.filter == ReportFilter::None) {
                std::vector<std::string> expected(kReportColumnCount);
                expected[0] = orphan;
                EXPECT_EQ(Row(2), expected);
                EXPECT_EQ(Row(3)[0], "scanner");
                EXPECT_EQ(Row(3)[2], "User");
            }
            ExpectHeaderRow();
        }
    }
}

// The directory's answers kept beside the table are those of its displayed rows, row for row,
// whether the calls were read ahead or not, and also after a stop; a run not asked to keep them
// keeps none.
TEST_F(UserReportTest, RecordsStandBehindTheDisplayedRows) {
    Run();
    EXPECT_EQ(Column(0).size(), 5u);
    EXPECT_TRUE(report.Records().empty());

    const std::string orphan = "S-1-5-21-9-9-9-1199";
    struct Case {
        bool domainMode;
        ReportFilter filter;
        bool stop; // after the first row
    };
    const std::vector<Case> cases = {
        {true, ReportFilter::None, false},         {true, ReportFilter::LockedOnly, false},
        {true, ReportFilter::DisabledOnly, false}, {true, ReportFilter::None, true},
        {false, ReportFilter::None, false},        {false, ReportFilter::BadPasswordsOnly, false},
    };
    for (const bool onThread : {false, true}) {
        DirectoryThread thread(sample);
        DirectoryAccess threaded(thread, cursor);
        DirectoryAccess& access = onThread ? threaded : dir;
        UserReport run(access, table, cursor, RegionalSettings::UnitedStates());
        run.KeepRecords(true);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "thread " << onThread << " domain " << c.domainMode << " filter "
                         << static_cast<int>(c.filter) << " stop " << c.stop);
            access.QueryTarget = c.domainMode ? "CORP" : "\\\\FS1";
            access.DCName = "\\\\DC1";
            controls.domainMode = c.domainMode;
            controls.groupName = c.domainMode ? "Five" : "Legacy";
            controls.filter = c.filter;
            controls.getGlobalGroups = true;
            host.onPump = [&] {
                if (c.stop)
                    run.RequestStop();
            };
            ASSERT_NO_THROW(run.Run(controls, host));
            const std::vector<std::string> shown = Column(0);
            ASSERT_EQ(run.Records().size(), shown.size());
            if (c.stop) {
                EXPECT_EQ(shown.size(), 1u); // the row written before the stop
            }
            for (std::size_t k = 0; k < shown.size(); ++k) {
                const ReportRecord& r = run.Records()[k];
                EXPECT_EQ(r.unnamedSid.empty() ? r.info.name : r.unnamedSid, shown[k]) << k;
                EXPECT_EQ(r.unnamedSid.empty() && r.info.user_id == 0, false) << k;
                // Groups are read in domain mode only, as the column is filled.
                EXPECT_EQ(r.globalGroupsRead, c.domainMode) << k;
                EXPECT_EQ(r.unnamedSid.empty(), shown[k] != orphan) << k;
            }
        }
    }
}

TEST_F(UserReportTest, ProgressCaptionCountsMembersAndPumpsOncePerDisplayedRow) {
    controls.filter = ReportFilter::LockedOnly;
    Run();
    EXPECT_EQ(host.captions,
              (std::vector<std::string>{
                  "Domain Kolmaro - Querying User 1 of 5", "Domain Kolmaro - Querying User 2 of 5",
                  "Domain Kolmaro - Querying User 3 of 5", "Domain Kolmaro - Querying User 4 of 5",
                  "Domain Kolmaro - Querying User 5 of 5", "Domain Kolmaro"}));
    EXPECT_EQ(host.pumps, 1);
    EXPECT_FALSE(cursor.busy);
}

TEST_F(UserReportTest, AGroupWithoutMembersKeepsTheRowCount) {
    table.SetRowCount(40);
    table.SetCell(3, 7, "stale");
    controls.groupName = "Empty";
    Run();
    EXPECT_EQ(host.status, "No users are in the Empty group.");
    EXPECT_EQ(table.RowCount(), 40);
    EXPECT_EQ(table.Cell(3, 7), "");
    ExpectHeaderRow();
    EXPECT_TRUE(host.captions.empty());
    EXPECT_FALSE(cursor.busy);
}

TEST_F(UserReportTest, NobodyDisplayedStillLeavesTheHeaderRowForLaterRuns) {
    controls.filter = ReportFilter::BadPasswordsOnly;
    controls.passwordAttempts = 99;
    Run();
    EXPECT_EQ(host.status, "Displayed 0 of 5 users (from DC1).");
    EXPECT_EQ(table.RowCount(), 1);
    ExpectHeaderRow();

    controls.filter = ReportFilter::LockedOnly;
    Run();
    ExpectHeaderRow();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"locked"}));
}

TEST_F(UserReportTest, ThresholdsAreReadAgainForEveryMember) {
    controls.filter = ReportFilter::BadPasswordsOnly;
    controls.passwordAttempts = 5;
    host.onPump = [&] { controls.passwordAttempts = 0; }; // the user turns the spin edit
    Run();
    EXPECT_EQ(Column(0),
              (std::vector<std::string>{"locked", "disabled", "fresh", "almost", "old"}));
}

TEST_F(UserReportTest, ChoicesChangedDuringARunApplyFromTheNextMember) {
    // The user changes the window while the first row is shown; members 2 to 5 follow the change.
    struct Case {
        const char* change;
        std::function<void(FixedReportControls&)> apply;
        std::vector<std::string> domainGroups;
        std::vector<std::string> recordServers;
    };
    const std::string dc = "\\\\DC1", target = "CORP", five = " \"Five\"";
    const std::vector<Case> cases = {
        {"Get Global Groups unchecked",
         [](FixedReportControls& c) { c.getGlobalGroups = false; },
         {five, "", "", "", ""},
         {dc, dc, dc, dc, dc}},
        {"Query Server chosen",
         [](FixedReportControls& c) { c.domainMode = false; },
         {five, "", "", "", ""},
         {dc, target, target, target, target}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        controls = FixedReportControls{};
        controls.groupName = "Five";
        controls.getGlobalGroups = true;
        bool changed = false;
        host.onPump = [&] {
            if (!changed)
                c.apply(controls);
            changed = true;
        };
        sample.ClearCallLog();
        Run();
        EXPECT_EQ(Column(16), c.domainGroups);
        std::vector<std::string> servers;
        for (const NetCallRecord& r : sample.CallLog())
            if (r.call == NetCall::UserGetInfo)
                servers.push_back(r.server);
        EXPECT_EQ(servers, c.recordServers);
        EXPECT_EQ(host.status, "Displayed 5 of 5 users (from DC1).");
    }
}

TEST_F(UserReportTest, FailureWhileListingMembers) {
    Run();
    sample.InjectFault(NetCall::GroupGetUsers, 2220);
    host.captions.clear();
    EXPECT_THROW(Run(), ENTException);
    EXPECT_EQ(table.RowCount(), 6); // the previous run's
    ExpectHeaderRow();
    for (int r = 1; r < 6; ++r)
        EXPECT_EQ(Row(r), std::vector<std::string>(kReportColumnCount)) << "row " << r;
    EXPECT_EQ(host.status, "Report failed: Error 2220 : The group name could not be found.");
    EXPECT_TRUE(host.captions.empty());
    EXPECT_FALSE(cursor.busy);
    EXPECT_FALSE(report.IsRunning());
}

TEST_F(UserReportTest, FailureAtAMemberLeavesTheRowsSoFarAndTheNextRunRepairs) {
    struct Case {
        NetCall call;
        FaultWhen when;
        int rowsWritten;
        const char* caption;
    };
    const std::vector<Case> cases = {
        {NetCall::UserGetInfo,
         {.argument = "almost", .nth = {}, .server = {}},
         3,
         "Domain Kolmaro - Querying User 4 of 5"},
        {NetCall::UserGetGroups,
         {.argument = {}, .nth = 2, .server = {}},
         1,
         "Domain Kolmaro - Querying User 2 of 5"},
        {NetCall::UserGetLocalGroups,
         {.argument = "locked", .nth = {}, .server = {}},
         0,
         "Domain Kolmaro - Querying User 1 of 5"},
    };
    controls.getGlobalGroups = controls.getLocalGroups = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(NetCallName(c.call));
        sample.ClearFaults();
        sample.InjectFault(c.call, 1722, c.when);
        try {
            Run();
            ADD_FAILURE() << "the run should fail";
        } catch (const ENTException& e) {
            EXPECT_EQ(e.ErrorCode, 1722);
        }
        EXPECT_EQ(table.RowCount(), 6);
        EXPECT_EQ(host.status, "Report failed: Error 1722 : The RPC server is unavailable.");
        EXPECT_EQ(host.caption, c.caption);
        EXPECT_FALSE(report.IsRunning());
        for (int r = 1; r <= c.rowsWritten; ++r)
            EXPECT_FALSE(table.Cell(0, r).empty()) << "row " << r;
        for (int r = c.rowsWritten + 2; r < 6; ++r)
            EXPECT_EQ(table.Cell(0, r), "") << "row " << r;

        sample.ClearFaults();
        Run();
        EXPECT_EQ(Column(0),
                  (std::vector<std::string>{"locked", "disabled", "fresh", "almost", "old"}));
        EXPECT_EQ(host.caption, "Domain Kolmaro");
        EXPECT_EQ(host.status, "Displayed 5 of 5 users (from DC1).");
        ExpectHeaderRow();
    }
}

TEST_F(UserReportTest, ASecondRunDuringARunIsRefusedAndChangesNothing) {
    bool refused = false;
    host.onPump = [&] {
        EXPECT_TRUE(report.IsRunning());
        const std::string before = table.Cell(0, 1);
        try {
            RecordingHost other;
            report.Run(controls, other);
        } catch (const EReportBusy&) {
            refused = true;
        }
        EXPECT_EQ(table.Cell(0, 1), before);
        host.onPump = nullptr;
    };
    Run();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(report.IsRunning());
    EXPECT_EQ(host.status, "Displayed 5 of 5 users (from DC1).");
}

TEST_F(UserReportTest, AStopRequestEndsTheRunAfterTheCurrentRow) {
    host.onPump = [&] { report.RequestStop(); };
    Run();
    EXPECT_EQ(table.Cell(0, 1), "locked");
    EXPECT_EQ(table.Cell(0, 2), "");
    EXPECT_EQ(host.caption, "Domain Kolmaro");
    EXPECT_FALSE(cursor.busy);
    EXPECT_FALSE(report.IsRunning());
}

TEST_F(UserReportTest, TheBuiltInSampleReportsItsStaff) {
    SampleDirectory builtIn = SampleDirectory::BuiltIn();
    DirectoryAccess corp(builtIn, cursor);
    corp.QueryTarget = "CORP";
    corp.DCName = corp.GetDCName("CORP");
    UserReport run(corp, table, cursor, RegionalSettings::UnitedStates());
    controls.groupName = "Staff";
    controls.getGlobalGroups = controls.getLocalGroups = true;
    run.Run(controls, host);
    const int members = static_cast<int>(run.MemberNames().size());
    EXPECT_GE(members, 40);
    EXPECT_EQ(host.status, "Displayed " + std::to_string(members) + " of " +
                               std::to_string(members) + " users (from DC1).");
    EXPECT_EQ(table.RowCount(), members + 1);
}

} // namespace
