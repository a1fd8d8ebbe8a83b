// File > Save Snapshot and Compare with Snapshot driven like a user: a snapshot of last week's
// report saved from the window and read back by the command line's reader, then this week's
// report compared with it, its marks read through the grid's model, the removed members' panel
// and the status line.
#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/SnapshotCommands.h"
#include "app/UKolmaro.h"
#include "export/SnapshotCompare.h"
#include "export/SnapshotFile.h"
#include "sample/SampleDirectory.h"
#include "support/MessageBoxWatcher.h"
#include "support/SnapshotWeeks.h"
#include "table/view/GridPainting.h"
#include "table/view/TReportGrid.h"

using namespace kolmaro;
using test::MessageBoxWatcher;
using test::WhenShown;
using test::Windows;

namespace {

// A window on one week's directory.
struct Week {
    explicit Week(const char* json)
        : directory(SampleDirectory::FromJson(QByteArray(json))),
          form(directory, RegionalSettings::UnitedStates(),
               std::make_shared<MemoryKeyValueStore>()) {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Runs the report of Staff in CORP with the members' domain groups.
    void Run() {
        form.Domainbox->setEditText("CORP");
        form.GroupList->setEditText("Staff");
        if (!form.GetGlobalGroups->isChecked())
            form.GetGlobalGroups->trigger();
        form.RunReport1->trigger();
    }
    // Triggers `item` with the file dialog it opens answered with `path`.
    void Choose(QAction* item, const QString& path) {
        WhenShown<QFileDialog> answer([path](QFileDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->setText(path);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        item->trigger();
        EXPECT_TRUE(answer.Seen());
    }

    // The model's index of the member's cell under `title`; the fixed column's is invalid.
    QModelIndex Cell(const QString& member, const QString& title) const {
        const ReportGridModel& m = form.StringGrid->Model();
        for (int r = 0; r < m.rowCount(); ++r) {
            if (m.headerData(r, Qt::Vertical).toString() != member)
                continue;
            for (int c = 0; c < m.columnCount(); ++c)
                if (m.headerData(c, Qt::Horizontal).toString() == title)
                    return m.index(r, c);
        }
        return {};
    }
    int RowOf(const QString& member) const {
        const ReportGridModel& m = form.StringGrid->Model();
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.headerData(r, Qt::Vertical).toString() == member)
                return r;
        return -1;
    }
    // The background and tooltip of a member's cell; "UserID" is the fixed column's header.
    QColor Background(const QString& member, const QString& title) const {
        const ReportGridModel& m = form.StringGrid->Model();
        const QVariant v = title == "UserID"
                               ? m.headerData(RowOf(member), Qt::Vertical, Qt::BackgroundRole)
                               : m.data(Cell(member, title), Qt::BackgroundRole);
        return v.isValid() ? v.value<QBrush>().color() : QColor();
    }
    QString Tip(const QString& member, const QString& title) const {
        const ReportGridModel& m = form.StringGrid->Model();
        return title == "UserID"
                   ? m.headerData(RowOf(member), Qt::Vertical, Qt::ToolTipRole).toString()
                   : m.data(Cell(member, title), Qt::ToolTipRole).toString();
    }

    SampleDirectory directory;
    TKolmaroForm form;
};

class SnapshotWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        WriteFile("last.json", test::kLastWeek);
    }
    QString In(const QString& name) const { return dir.filePath(name); }
    void WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile file(In(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadFile(const QString& name) const {
        QFile file(In(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Last week's report saved as a snapshot from its window, into old.json.
    void SaveLastWeek() {
        Week last(test::kLastWeek);
        last.Run();
        last.Choose(last.form.SaveSnapshot1, In("old.json"));
    }

    QTemporaryDir dir;
};

// The file without its line of the time taken, which two runs never share.
QByteArray WithoutTime(QByteArray text) {
    const qsizetype at = text.indexOf("\"taken\"");
    return at < 0 ? text : text.remove(at, text.indexOf('\n', at) - at);
}

TEST_F(SnapshotWindow, SavesTheSnapshotTheCommandLineMakesOfTheSameRun) {
    Week last(test::kLastWeek);
    for (QAction* item : {last.form.SaveSnapshot1, last.form.CompareSnapshot1})
        EXPECT_FALSE(item->isEnabled()) << "before any report";
    last.Run();
    ASSERT_TRUE(last.form.SaveSnapshot1->isEnabled());
    EXPECT_TRUE(last.form.CompareSnapshot1->isEnabled());
    MessageBoxWatcher noBox;
    last.Choose(last.form.SaveSnapshot1, In("window"));
    EXPECT_FALSE(noBox.Seen()) << noBox.Text();
    EXPECT_EQ(last.form.Statusbar1->text(), "Saved the snapshot to " + In("window.json"));

    const Snapshot saved = ReadSnapshotFile(In("window.json").toStdString());
    EXPECT_EQ(saved.header.target, "CORP");
    EXPECT_EQ(saved.header.group, "Staff");
    EXPECT_TRUE(saved.header.globalGroups);
    EXPECT_EQ(saved.header.controllers, std::vector<std::string>{"\\\\DC1"});
    ASSERT_EQ(saved.members.size(), 4u);
    EXPECT_EQ(saved.members[3].values[0], "erin");

    // The command line's snapshot of the same report is the same file but for its time.
    QProcess cli;
    cli.start(QStringLiteral(KOLMARO_EXECUTABLE),
              {"report", "--directory", In("last.json"), "--domain", "CORP", "--group", "Staff",
               "--global-groups", "--format", "snapshot", "--output", In("cli.json")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().data();
    EXPECT_EQ(WithoutTime(ReadFile("window.json")), WithoutTime(ReadFile("cli.json")));
    // And the command line compares with it: nothing changed in the same week.
    QProcess compare;
    compare.start(QStringLiteral(KOLMARO_EXECUTABLE),
                  {"report", "--directory", In("last.json"), "--domain", "CORP", "--group", "Staff",
                   "--global-groups", "--compare", In("window.json")});
    ASSERT_TRUE(compare.waitForFinished(60000));
    EXPECT_EQ(compare.exitCode(), 0) << compare.readAllStandardError().data();
    EXPECT_TRUE(compare.readAllStandardOutput().contains("\nNo changes.\n"));

    // A folder that takes no file: the error box, and the report stays to be saved elsewhere.
    MessageBoxWatcher box;
    last.Choose(last.form.SaveSnapshot1, "/nonexistent-folder/staff.json");
    EXPECT_EQ(box.Text().rfind("Cannot create file /nonexistent-folder/staff.json", 0), 0u)
        << box.Text();
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    EXPECT_TRUE(last.form.SaveSnapshot1->isEnabled());
}

TEST_F(SnapshotWindow, OfferedForAFinishedReportOnlyAndNeverWhileOneRuns) {
    Week week(test::kLastWeek);
    week.Run();
    ASSERT_TRUE(week.form.SaveSnapshot1->isEnabled());
    // The second member's record never comes, until the run is stopped.
    week.directory.InjectDelay(NetCall::UserGetInfo, std::chrono::hours(1), {.nth = 2});
    bool looked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Waiting for the second member's record, not for the listing.
        if (looked || !week.form.Calls().Waiting() ||
            !week.form.windowTitle().startsWith("Domain Kolmaro - Querying User 2 of"))
            return;
        looked = true;
        EXPECT_FALSE(week.form.SaveSnapshot1->isEnabled());
        EXPECT_FALSE(week.form.CompareSnapshot1->isEnabled());
        week.form.Stop1->trigger();
    });
    poll.start();
    week.form.RunReport1->trigger();
    ASSERT_TRUE(looked);
    EXPECT_TRUE(week.form.Statusbar1->text().startsWith("Stopped after 1 of 4"))
        << week.form.Statusbar1->text().toStdString();
    // A report cut short is no snapshot of the group.
    EXPECT_FALSE(week.form.SaveSnapshot1->isEnabled());
    EXPECT_FALSE(week.form.CompareSnapshot1->isEnabled());
    week.directory.ClearFaults();
    week.Run();
    EXPECT_TRUE(week.form.SaveSnapshot1->isEnabled());
    EXPECT_TRUE(week.form.CompareSnapshot1->isEnabled());
}

TEST_F(SnapshotWindow, ComparingMarksWhatChangedSinceLastWeek) {
    SaveLastWeek();
    const Snapshot old = ReadSnapshotFile(In("old.json").toStdString());
    const QString since = QString::fromStdString(old.header.taken.substr(0, 10) + " " +
                                                 old.header.taken.substr(11, 5) + " UTC");
    const QString was = " in the snapshot of " + since;

    Week now(test::kThisWeek);
    now.Run();
    const QString runStatus = now.form.Statusbar1->text();
    const QString runDetail = now.form.Statusbar1->toolTip();
    EXPECT_FALSE(now.form.ClearComparison1->isEnabled());
    now.Choose(now.form.CompareSnapshot1, In("old.json"));

    const QColor changed = MarkColor(CellMark::Changed), added = MarkColor(CellMark::Added);
    struct Mark {
        const char* member;
        const char* column;
        QColor background;
        QString tip;
    };
    const Mark marks[] = {
        {"alice.brown", "UserID", changed, "UserID was alice" + was},
        {"alice.brown", "PWD Age", changed, "PWD Age was 40" + was + " (password reset)"},
        {"alice.brown", "Full Name", {}, ""},
        {"bob", "UserID", changed, "Disabled was No" + was},
        {"bob", "Domain Groups", changed, "Domain Groups was \"Staff\"" + was},
        {"bob", "Comment", {}, ""},
        {"carol", "UserID", changed, "Locked Out was No" + was},
        // Each controller keeps its own bad passwords, and one was asked.
        {"carol", "Bad Pwds", {}, ""},
        {"dave", "UserID", added, "Not in the snapshot of " + since},
        {"dave", "Home Dir", added, "Not in the snapshot of " + since},
    };
    const auto check = [&](const char* when) {
        for (const Mark& m : marks) {
            SCOPED_TRACE(std::string(when) + ": " + m.member + " " + m.column);
            EXPECT_EQ(now.Background(m.member, m.column), m.background);
            EXPECT_EQ(now.Tip(m.member, m.column), m.tip);
        }
    };
    check("compared");
    EXPECT_EQ(now.form.Statusbar1->text(),
              runStatus + " 1 added, 1 removed, 3 changed since " + since);
    EXPECT_EQ(now.form.Statusbar1->toolTip(),
              runDetail + "\n" + QString::fromStdString(NotComparedNote()));
    EXPECT_TRUE(now.form.ClearComparison1->isEnabled());

    // The removed member in its panel, with its old values.
    QDialog* panel = now.form.Snapshots().RemovedPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "Removed since " + since);
    auto* list = panel->findChild<QTableWidget*>(QStringLiteral("RemovedList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "UserID");
    EXPECT_EQ(list->item(0, 0)->text(), "erin");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "PWD Age");
    EXPECT_EQ(list->item(0, 1)->text(), "0");

    // Sorted the other way round and with a column hidden, the marks keep to their members.
    ReportTable& table = now.form.StringGrid->Table();
    table.SetSortColumn(0);
    table.SetSortDirection(SortDirection::Descending);
    now.form.StringGrid->SortRowsByColumn();
    ASSERT_EQ(now.RowOf("dave"), 0);
    for (QAction* item : now.form.HideItems)
        if (item->objectName() == "Comment1")
            item->trigger();
    ASSERT_FALSE(now.Cell("bob", "Comment").isValid());
    check("sorted");

    // The grid draws what the model says, selected or not.
    auto& grid = *now.form.StringGrid;
    const QModelIndex groups = now.Cell("bob", "Domain Groups");
    grid.scrollTo(groups);
    QRect cell = grid.visualRect(groups);
    QImage shown = grid.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(cell.right() - 2, cell.bottom() - 2), changed);
    grid.Table().SetCurrentCell(grid.Model().ShownColOf(groups.column()),
                                grid.Model().TableRowOf(groups.row()));
    QApplication::processEvents();
    cell = grid.visualRect(groups);
    shown = grid.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(cell.left(), cell.top()), changed) << "the frame";
    EXPECT_EQ(shown.pixelColor(cell.right() - 4, cell.bottom() - 4), QColor(0, 0, 128));

    // Cleared, the window looks as after the run.
    now.form.ClearComparison1->trigger();
    EXPECT_EQ(now.Background("dave", "UserID"), QColor());
    EXPECT_EQ(now.form.Statusbar1->text(), runStatus);
    EXPECT_EQ(now.form.Statusbar1->toolTip(), runDetail);
    EXPECT_EQ(now.form.Snapshots().RemovedPanel(), nullptr);
    EXPECT_FALSE(now.form.ClearComparison1->isEnabled());

    // Compared again, a new run takes the marks away.
    now.Choose(now.form.CompareSnapshot1, In("old.json"));
    EXPECT_EQ(now.Background("dave", "UserID"), added);
    now.Run();
    EXPECT_EQ(now.Background("dave", "UserID"), QColor());
    EXPECT_EQ(now.Background("bob", "Domain Groups"), QColor());
    EXPECT_EQ(now.form.Snapshots().RemovedPanel(), nullptr);
    EXPECT_EQ(now.form.Statusbar1->text(), runStatus);
}

TEST_F(SnapshotWindow, RefusesASnapshotOfAnotherGroupUnlessTheUserInsists) {
    SaveLastWeek();
    QByteArray admins = ReadFile("old.json");
    admins.replace("\"group\": \"Staff\"", "\"group\": \"Admins\"");
    WriteFile("admins.json", admins);
    const std::string refusal = "Cannot compare with " + In("admins.json").toStdString() +
                                ": the snapshot is of the group Admins, not of Staff.";

    Week now(test::kThisWeek);
    now.Run();
    const QString runStatus = now.form.Statusbar1->text();
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "compared all the same" : "declined");
        MessageBoxWatcher boxes(
            [answer](QMessageBox& box) {
                if (box.icon() == QMessageBox::Question)
                    box.button(answer)->click();
            },
            Windows::Every);
        now.Choose(now.form.CompareSnapshot1, In("admins.json"));
        ASSERT_EQ(boxes.Texts().size(), 2u);
        EXPECT_EQ(boxes.Texts()[0], refusal);
        EXPECT_EQ(boxes.Texts()[1],
                  "Compare the report with " + In("admins.json").toStdString() + " all the same?");
        EXPECT_EQ(now.form.ClearComparison1->isEnabled(), answer == QMessageBox::Yes);
        EXPECT_EQ(now.form.Statusbar1->text().startsWith(runStatus + " 1 added"),
                  answer == QMessageBox::Yes);
    }
}

TEST_F(SnapshotWindow, ADamagedSnapshotIsToldWithThePlaceOfTheFault) {
    SaveLastWeek();
    QByteArray damaged = ReadFile("old.json");
    damaged.replace("\"rid\": 1104", "\"rid\": \"1104\"");
    WriteFile("damaged.json", damaged);

    Week now(test::kThisWeek);
    now.Run();
    const QString runStatus = now.form.Statusbar1->text();
    MessageBoxWatcher box;
    now.Choose(now.form.CompareSnapshot1, In("damaged.json"));
    const std::string text = box.Text();
    EXPECT_EQ(text.rfind("Cannot read the snapshot " + In("damaged.json").toStdString(), 0), 0u)
        << text;
    EXPECT_NE(text.find("line "), std::string::npos) << text;
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    EXPECT_EQ(now.form.Statusbar1->text(), runStatus);
    EXPECT_FALSE(now.form.ClearComparison1->isEnabled());
}

} // namespace
