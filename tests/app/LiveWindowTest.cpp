// The window while the directory is slow or silent: it paints and takes input during every call,
// Stop (Esc or the menu bar's Stop) ends a run or a group-list query at once, and Exit ends the
// program even while a call hangs.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "app/UKolmaro.h"
#include "base/CursorControl.h"
#include "base/LocalTime.h"
#include "cli/HeadlessReport.h"
#include "cli/ProgramOptions.h"
#include "netapi/CallTimeout.h"
#include "samba/LogonDirectory.h"
#include "sample/SampleDirectory.h"
#include "support/MessageBoxWatcher.h"
#include "table/ReportTable.h"
#include "table/view/TReportGrid.h"

using namespace kolmaro;
using namespace std::chrono_literals;

namespace {

constexpr auto kHang = std::chrono::hours(1);

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class LiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        ReloadTimeZone();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.StringGrid->setFocus(Qt::MouseFocusReason);
    }
    void TypeDomain(const QString& text) {
        form.Domainbox->lineEdit()->selectAll();
        QTest::keyClicks(form.Domainbox->lineEdit(), text);
    }
    void OpenGroupList() {
        form.GroupList->showPopup();
        form.GroupList->hidePopup();
    }
    void ChooseStaff() {
        TypeDomain("CORP");
        OpenGroupList();
        form.GroupList->setCurrentIndex(form.GroupList->findText("Staff"));
        ASSERT_EQ(form.GroupList->currentText(), "Staff");
    }
    bool StopOnMenuBar() const { return form.menuBar()->actions().contains(form.Stop1); }

    // Runs `during` once the window waits for a call (and `when` holds), from inside that wait.
    void WhileWaiting(
        std::function<void()> during, std::function<bool()> when = [] { return true; }) {
        auto* poll = new QTimer(&form);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, during, when] {
            if (!form.Calls().Waiting() || !when())
                return;
            poll->stop();
            poll->deleteLater();
            during();
        });
        poll->start();
    }

    SampleDirectory sample = SampleDirectory::BuiltIn();
    std::shared_ptr<MemoryKeyValueStore> history = std::make_shared<MemoryKeyValueStore>();
    TKolmaroForm form{sample, RegionalSettings::UnitedStates(), history};
};

struct StopCase {
    const char* name;
    bool byKey; // Esc rather than the menu bar's Stop
};

class StopTest : public LiveWindowTest, public ::testing::WithParamInterface<StopCase> {
protected:
    void Stop() {
        if (GetParam().byKey)
            QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
        else
            form.Stop1->trigger();
    }
};

TEST_P(StopTest, AHangingMemberCallIsAbandonedAndTheRunKeepsItsRows) {
    ChooseStaff();
    sample.InjectDelay(NetCall::UserGetInfo, kHang, {.nth = 3});
    PaintCounter paints(form.StringGrid->viewport());
    bool looked = false;
    WhileWaiting(
        [&] {
            looked = true;
            // The window is alive: it repaints, and offers Stop in Run Report's place.
            const int before = paints.paints;
            form.StringGrid->viewport()->update();
            QTest::qWait(50);
            EXPECT_GT(paints.paints, before);
            EXPECT_TRUE(StopOnMenuBar());
            EXPECT_FALSE(form.RunReport1->isVisible());
            Stop();
        },
        [&] { return form.windowTitle().startsWith("Domain Kolmaro - Querying User 3 of"); });
    form.RunReport1->trigger();
    ASSERT_TRUE(looked);
    const std::size_t n = form.Report().MemberNames().size();
    EXPECT_EQ(form.Statusbar1->text().toStdString(),
              "Stopped after 2 of " + std::to_string(n) + " users (from DC1).");
    EXPECT_EQ(form.windowTitle(), "Domain Kolmaro");
    const ReportTable& t = form.StringGrid->Table();
    EXPECT_EQ(t.RowCount(), 3);
    EXPECT_NE(t.Cell(0, 2), "");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(StopOnMenuBar());
    EXPECT_TRUE(form.RunReport1->isVisible());
    EXPECT_TRUE(form.RunReport1->isEnabled());
    EXPECT_FALSE(form.Stop1->isEnabled()) << "Esc is the keys' again once nothing runs";

    // The next run goes through.
    sample.ClearFaults();
    form.RunReport1->trigger();
    EXPECT_EQ(form.Statusbar1->text().toStdString(),
              "Displayed " + std::to_string(n) + " of " + std::to_string(n) + " users (from DC1).");
}

TEST_P(StopTest, AHangingGroupListQueryLeavesTheListEmptyWithoutAnError) {
    for (NetCall call : {NetCall::GetDCName, NetCall::GroupEnum}) {
        SCOPED_TRACE(NetCallName(call));
        sample.ClearFaults();
        sample.InjectDelay(call, kHang);
        TypeDomain("CORP");
        bool looked = false;
        WhileWaiting([&] {
            looked = true;
            EXPECT_FALSE(form.Domainbox->isEnabled()) << "the box is read while the query runs";
            EXPECT_TRUE(StopOnMenuBar());
            Stop();
        });
        test::MessageBoxWatcher box;
        OpenGroupList();
        QTest::qWait(50);
        ASSERT_TRUE(looked);
        EXPECT_EQ(box.Text(), "");
        EXPECT_EQ(form.GroupList->count(), 0);
        EXPECT_FALSE(form.Directory().GroupListFilled);
        EXPECT_FALSE(history->ReadString("Software\\Kolmaro\\MRU", "Domain_Count").has_value());
        EXPECT_TRUE(form.Domainbox->isEnabled());
        EXPECT_FALSE(StopOnMenuBar());
    }
    sample.ClearFaults();
    OpenGroupList();
    EXPECT_TRUE(form.Directory().GroupListFilled);
}

INSTANTIATE_TEST_SUITE_P(Ways, StopTest,
                         ::testing::Values(StopCase{"EscKey", true},
                                           StopCase{"StopCommand", false}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(LiveWindowTest, AGroupTypedWithoutOpeningTheListReportsOnTheTargetInTheDomainBox) {
    struct Case {
        bool server;
        QString target, group, status;
    };
    const Case cases[] = {
        {false, "CORP", "Staff", "Displayed 41 of 41 users (from DC1)."},
        {true, "\\\\FS1", "Administrators", "Displayed 1 of 1 users."},
        {false, "CORP", "Sales", "Displayed 5 of 5 users (from DC1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString() + " " + c.group.toStdString());
        (c.server ? form.QueryServer : form.QueryDomain)->setChecked(true);
        TypeDomain(c.target);
        form.GroupList->lineEdit()->selectAll();
        QTest::keyClicks(form.GroupList->lineEdit(), c.group);
        test::MessageBoxWatcher box;
        form.RunReport1->trigger();
        EXPECT_EQ(box.Text(), "");
        EXPECT_EQ(form.Statusbar1->text(), c.status);
    }
    EXPECT_EQ(form.Domainbox->currentText(), "CORP") << "the box keeps what was typed";
}

TEST_F(LiveWindowTest, StopWhileTheMembersAreListedLeavesTheClearedTable) {
    ChooseStaff();
    sample.InjectDelay(NetCall::GroupGetUsers, kHang);
    WhileWaiting([&] { form.Stop1->trigger(); });
    form.RunReport1->trigger();
    EXPECT_EQ(form.Statusbar1->text(), "Stopped.");
    EXPECT_EQ(form.StringGrid->Table().Cell(0, 0), "UserID");
    EXPECT_EQ(form.StringGrid->Table().Cell(0, 1), "");
    EXPECT_EQ(form.windowTitle(), "Domain Kolmaro");
}

TEST_F(LiveWindowTest, ExitEndsAHangingRunWithinASecond) {
    ChooseStaff();
    sample.InjectDelay(NetCall::UserGetInfo, kHang, {.nth = 2});
    QElapsedTimer sinceExit;
    WhileWaiting(
        [&] {
            sinceExit.start();
            form.Exit1->trigger();
        },
        [&] { return form.windowTitle().startsWith("Domain Kolmaro - Querying User 2 of"); });
    form.RunReport1->trigger();
    ASSERT_TRUE(sinceExit.isValid());
    EXPECT_LT(sinceExit.elapsed(), 1000);
    EXPECT_FALSE(form.Report().IsRunning());
    // The directory thread lets go of the backend at once as well.
    EXPECT_TRUE(form.Calls().Finish(std::chrono::milliseconds(1000)));
}

TEST_F(LiveWindowTest, ACallOverItsDeadlineFailsWithTheTimeoutStatus) {
    ChooseStaff();
    form.Calls().SetCallTimeout(200ms);
    sample.InjectDelay(NetCall::UserGetInfo, kHang, {.nth = 2});
    test::MessageBoxWatcher box;
    form.RunReport1->trigger();
    EXPECT_EQ(box.Text(),
              "Error 1460 : This operation returned because the time-out period expired.");
    // The state of a run that failed at member 2.
    EXPECT_EQ(form.Statusbar1->text().toStdString(),
              "Report failed: Error 1460 : This operation returned because the time-out period "
              "expired.");
    EXPECT_EQ(form.windowTitle().toStdString(),
              "Domain Kolmaro - Querying User 2 of " +
                  std::to_string(form.Report().MemberNames().size()));
    EXPECT_NE(form.StringGrid->Table().Cell(0, 1), "");
    EXPECT_EQ(form.StringGrid->Table().Cell(0, 2), "");
}

// Rows of a table, all columns.
std::vector<std::vector<std::string>> Rows(const ReportTable& t) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r < t.RowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < kReportColumnCount; ++c)
            row.push_back(t.Cell(c, r));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The report the window runs, made without the directory thread: one call after the other.
struct PlainRun {
    explicit PlainRun(SampleDirectory& sample) : dir(sample, cursor) {
        dir.QueryTarget = "CORP";
        dir.DCName = "\\\\DC1";
        controls.groupName = "Staff";
        controls.getGlobalGroups = controls.getLocalGroups = true;
        UserReport report(dir, table, cursor, RegionalSettings::UnitedStates());
        RecordingHostless host;
        report.Run(controls, host);
    }
    struct RecordingHostless final : ReportHost {
        void SetStatusText(const std::string&) override {}
        void SetCaption(const std::string&) override {}
        void ProcessEvents() override {}
    };
    NoCursor cursor;
    DirectoryAccess dir;
    ReportTable table;
    FixedReportControls controls;
};

struct AheadCase {
    const char* name;
    NetCall failing; // the call that fails for member `at`, or GroupEnum for none
    int at;
};

class ReadAheadTest : public LiveWindowTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(ReadAheadTest, RowsComeInMemberOrderAndAFailureLeavesTheStateOfItsMember) {
    const AheadCase& c = GetParam();
    ChooseStaff();
    form.GetGlobalGroups->trigger();
    form.GetLocalGroups->trigger();
    // What the report holds when the calls are made one after the other (on this thread, while
    // the directory thread has nothing to do).
    const auto expected = Rows(PlainRun(sample).table);
    const std::vector<std::string> members = form.Directory().GetGlobalGroupMembers("Staff");
    const int n = static_cast<int>(members.size());
    ASSERT_GT(n, 20);
    // Earlier members answer later than the ones after them; the first by far, so that a busy
    // machine cannot turn the order of the first two around.
    for (int i = 0; i < 8; ++i)
        sample.InjectDelay(NetCall::UserGetInfo,
                           std::chrono::milliseconds(i == 0 ? 300 : 5 * (8 - i)),
                           {.argument = members[static_cast<std::size_t>(i)]});
    if (c.at > 0)
        sample.InjectFault(c.failing, 1722,
                           {.argument = members[static_cast<std::size_t>(c.at - 1)]});
    sample.ClearCallLog();
    test::MessageBoxWatcher box;
    form.RunReport1->trigger();
    const auto rows = Rows(form.StringGrid->Table());

    // The calls overlapped: the second member's record came before the first's.
    const auto position = [&](const std::string& user) {
        const auto& log = sample.CallLog();
        for (std::size_t k = 0; k < log.size(); ++k)
            if (log[k].call == NetCall::UserGetInfo && log[k].argument == user)
                return k;
        return log.size();
    };
    EXPECT_LT(position(members[1]), position(members[0]));

    if (c.at == 0) {
        EXPECT_EQ(box.Text(), "");
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r], expected[r]) << r;
        EXPECT_EQ(form.Statusbar1->text().toStdString(), "Displayed " + std::to_string(n) + " of " +
                                                             std::to_string(n) +
                                                             " users (from DC1).");
        return;
    }
    EXPECT_EQ(box.Text(), "Error 1722 : The RPC server is unavailable.");
    EXPECT_EQ(form.Statusbar1->text().toStdString(),
              "Report failed: Error 1722 : The RPC server is unavailable.");
    EXPECT_EQ(form.windowTitle().toStdString(), "Domain Kolmaro - Querying User " +
                                                    std::to_string(c.at) + " of " +
                                                    std::to_string(n));
    ASSERT_EQ(static_cast<int>(rows.size()), n) << "the rows set up for the run stay";
    for (int r = 0; r < c.at - 1; ++r)
        EXPECT_EQ(rows[static_cast<std::size_t>(r)], expected[static_cast<std::size_t>(r)]) << r;
    // The failing member's row holds what was written before its failing call, and no row
    // after it shows anything fetched ahead.
    std::vector<std::string> failed(kReportColumnCount);
    if (c.failing != NetCall::UserGetInfo) {
        const auto& want = expected[static_cast<std::size_t>(c.at - 1)];
        std::copy(want.begin(), want.begin() + 16, failed.begin());
        if (c.failing == NetCall::UserGetLocalGroups)
            failed[16] = want[16];
    }
    EXPECT_EQ(rows[static_cast<std::size_t>(c.at - 1)], failed);
    for (int r = c.at; r < n; ++r)
        EXPECT_EQ(rows[static_cast<std::size_t>(r)], std::vector<std::string>(kReportColumnCount))
            << r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAheadTest,
    ::testing::Values(AheadCase{"NoFailure", NetCall::GroupEnum, 0},
                      AheadCase{"RecordOfMember5", NetCall::UserGetInfo, 5},
                      AheadCase{"GlobalGroupsOfMember3", NetCall::UserGetGroups, 3},
                      AheadCase{"LocalGroupsOfMember12", NetCall::UserGetLocalGroups, 12}),
    [](const auto& i) { return std::string(i.param.name); });

// Calls that overlap on the directory thread and are all refused for their logon ask once; each
// goes on with the new logon, and none runs in a backend that a new logon has freed.
TEST(OverlappingCalls, RefusedTogetherAskForOneLogon) {
    int asks = 0, connects = 0;
    LogonDirectory logon(
        SambaCredentials::TicketCache("FILE:/nonexistent"),
        [&](const std::string&, const std::string&) -> std::optional<SambaCredentials> {
            ++asks;
            return SambaCredentials::Password("CORP", "admin", "secret");
        },
        [&](SambaCredentials) -> std::unique_ptr<NetApi> {
            auto d = std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
            // The first logon is refused, after a moment in which the other calls start.
            if (connects++ == 0) {
                d->InjectDelay(NetCall::UserGetInfo, 50ms);
                d->InjectFault(NetCall::UserGetInfo, 1326);
            }
            return d;
        },
        std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn()));
    DirectoryThread thread(logon);
    std::vector<std::shared_ptr<UserInfo3>> infos;
    std::vector<std::shared_ptr<PendingCall>> calls;
    for (const char* user : {"Administrator", "Guest", "krbtgt"}) {
        auto info = std::make_shared<UserInfo3>();
        calls.push_back(thread.Start(
            [info, user](NetApi& api) { return api.UserGetInfo("\\\\DC1", user, 3, *info); }));
        infos.push_back(info);
    }
    for (const auto& c : calls)
        EXPECT_EQ(thread.Wait(*c), net_status::Success);
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(infos[1]->name, "Guest");
}

TEST(CallTimeoutOption, BothCommandLinesTakeWholeSecondsAndTheSettingIsTheDefault) {
    const struct {
        const char* value;
        std::optional<int> seconds;
    } cases[] = {{"5", 5},
                 {"1", 1},
                 {"86400", 86400},
                 {"0", std::nullopt},
                 {"-3", std::nullopt},
                 {"2.5", std::nullopt},
                 {"", std::nullopt},
                 {"x", std::nullopt},
                 {"86401", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ParseTimeoutSeconds(c.value), c.seconds);
        const ProgramOptions window = ParseProgramOptions({"--timeout", c.value});
        EXPECT_EQ(window.timeoutSeconds, c.seconds);
        EXPECT_EQ(window.error.empty(), c.seconds.has_value()) << window.error;
        const HeadlessOptions report =
            ParseHeadlessOptions({"--sample", "--domain", "CORP", "--group", "Staff",
                                  std::string("--timeout=") + c.value});
        EXPECT_EQ(report.timeoutSeconds, c.seconds);
        EXPECT_EQ(report.error.empty(), c.seconds.has_value()) << report.error;
    }
    MemoryKeyValueStore store;
    EXPECT_EQ(CallTimeout(&store, std::nullopt), std::chrono::seconds(20));
    store.WriteString(kCallTimeoutKey, kCallTimeoutValue, "7");
    EXPECT_EQ(CallTimeout(&store, std::nullopt), std::chrono::seconds(7));
    EXPECT_EQ(CallTimeout(&store, 3), std::chrono::seconds(3));
    store.WriteString(kCallTimeoutKey, kCallTimeoutValue, "soon");
    EXPECT_EQ(CallTimeout(&store, std::nullopt), std::chrono::seconds(20));
}

TEST(CallTimeoutOption, TheCommandLineReportFailsASilentCallAfterItsDeadline) {
    SampleDirectory sample = SampleDirectory::BuiltIn();
    sample.InjectDelay(NetCall::UserGetInfo, kHang, {.nth = 2});
    HeadlessOptions o = ParseHeadlessOptions(
        {"--sample", "--domain", "CORP", "--group", "Staff", "--timeout", "1"});
    ASSERT_EQ(o.error, "");
    std::ostringstream out, err;
    EXPECT_EQ(RunHeadlessReport(o, sample, RegionalSettings::UnitedStates(), out, err),
              kHeadlessDirectoryFailed);
    EXPECT_EQ(err.str(),
              "Error 1460 : This operation returned because the time-out period expired.\n");
    EXPECT_EQ(out.str(), "");
}

} // namespace
