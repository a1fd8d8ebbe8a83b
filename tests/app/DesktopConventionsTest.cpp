// The main window's desktop conventions as a user meets them: the menu keys, the marks on the
// menu items, Enter in the Find box, the filters' number boxes, the status line after a save and
// the table's scrolling after a run.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/UKolmaro.h"
#include "sample/SampleDirectory.h"
#include "support/MessageBoxWatcher.h"
#include "table/view/TReportGrid.h"
#include "table/view/finddlg.h"

using namespace kolmaro;

namespace {

std::vector<std::string> Captions(const QMenu* menu) {
    std::vector<std::string> captions;
    for (const QAction* a : menu->actions())
        captions.push_back(a->text().toStdString());
    return captions;
}

// How a menu looks while it is open.
QImage MenuImage(QMenu* menu) {
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QImage image = menu->grab().toImage();
    menu->hide();
    return image;
}

// Answers the save dialog: a file type (1-3, in the dialog's order), a name typed and Enter.
void SaveAs(QFileDialog* d, const QString& name, int type) {
    d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(type - 1);
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The data rows of a saved file, counted by the reader a user would open it with.
int RowsReadBack(const QString& path) {
    static const char* const script = R"(
import csv, sys
from html.parser import HTMLParser
path = sys.argv[1]
if path.endswith('.csv'):
    with open(path, newline='', encoding='utf-8-sig') as f:
        print(len(list(csv.reader(f))) - 1)
elif path.endswith('.xlsx'):
    import openpyxl
    print(openpyxl.load_workbook(path).active.max_row - 1)
else:
    class Rows(HTMLParser):
        rows = 0
        def handle_starttag(self, tag, attrs):
            if tag == 'tr':
                Rows.rows += 1
    Rows().feed(open(path, encoding='utf-8').read())
    print(Rows.rows - 1)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().trimmed().toInt();
}

class DesktopConventionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        Activate();
    }
    // Keys reach the window's shortcuts only while it is active; under the offscreen platform a
    // closed popup or dialog leaves no window active.
    void Activate() {
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Runs the report of a group of the sample domain CORP.
    void RunReport(const QString& group) {
        form.Domainbox->lineEdit()->selectAll();
        QTest::keyClicks(form.Domainbox->lineEdit(), QStringLiteral("CORP"));
        form.GroupList->showPopup();
        form.GroupList->hidePopup();
        const int i = form.GroupList->findText(group);
        ASSERT_GE(i, 0) << group.toStdString();
        form.GroupList->setCurrentIndex(i);
        form.RunReport1->trigger();
        ASSERT_TRUE(form.Statusbar1->text().startsWith(QStringLiteral("Displayed ")))
            << form.Statusbar1->text().toStdString();
    }
    int DataRows() const {
        const ReportTable& t = form.StringGrid->Table();
        return t.RowCount() - t.FixedRows();
    }

    SampleDirectory sample = SampleDirectory::BuiltIn();
    TKolmaroForm form{sample, RegionalSettings::UnitedStates(),
                      std::make_shared<MemoryKeyValueStore>()};
};

} // namespace

TEST_F(DesktopConventionsTest, TheItemsThatAskForMoreEndInAnEllipsis) {
    EXPECT_EQ(Captions(form.File1),
              (std::vector<std::string>{"&Save As…", "Save S&napshot…", "&Compare with Snapshot…",
                                        "C&lear Comparison", "Print Se&tup…", "&Print…",
                                        "Print Pre&view", "E&xit"}));
    EXPECT_EQ(Captions(form.Search1), (std::vector<std::string>{"&Find First…", "Find Ne&xt"}));
    EXPECT_EQ(Captions(form.Options1),
              (std::vector<std::string>{"Get &Global Groups", "Get &Local Groups",
                                        "Include &nested groups", "Ask &every controller"}));
    EXPECT_EQ(form.RunReport1->text(), "&Run Report");
    EXPECT_EQ(form.About1->text(), "&About");
}

TEST_F(DesktopConventionsTest, MenuKeysRunTheirCommandsFromAnyControl) {
    struct Case {
        QKeyCombination key;
        QAction* command;
    };
    const Case cases[] = {
        {Qt::CTRL | Qt::Key_S, form.SaveAs1},
        {Qt::CTRL | Qt::Key_P, form.Print1},
        {Qt::CTRL | Qt::Key_F, form.FindFirst1},
    };
    // Each command opens its dialog, which is closed unanswered.
    test::WhenShown<QDialog> close([](QDialog* d) { d->reject(); }, test::Windows::Every);
    for (QWidget* focus : std::initializer_list<QWidget*>{
             form.StringGrid, form.Domainbox->lineEdit(), form.MinPasswordAge, form.None}) {
        for (const Case& c : cases) {
            int triggered = 0;
            const auto connection =
                QObject::connect(c.command, &QAction::triggered, [&] { ++triggered; });
            Activate();
            focus->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(focus, c.key.key(), c.key.keyboardModifiers());
            QObject::disconnect(connection);
            EXPECT_EQ(triggered, 1)
                << c.command->text().toStdString() << " from " << focus->metaObject()->className();
        }
    }
    EXPECT_TRUE(close.Seen());
    EXPECT_TRUE(form.isVisible());
    Activate();
    form.GroupList->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(form.GroupList, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form.isVisible()) << "Ctrl+Q is Exit";
}

TEST_F(DesktopConventionsTest, EnterInTheFindBoxFindsFirstThenNext) {
    // Every user of the report is a member of Staff; the matches are in the group column.
    form.GetGlobalGroups->trigger();
    RunReport(QStringLiteral("Staff"));
    ReportTable& t = form.StringGrid->Table();
    std::vector<int> rows;
    bool stayed = true;
    test::MessageBoxWatcher notFound;
    test::WhenShown<Tfinddlg> find([&](Tfinddlg* d) {
        QTest::keyClicks(d->findtext, QStringLiteral("Staff"));
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(d->findtext, Qt::Key_Return);
            stayed = stayed && d->isVisible();
            rows.push_back(t.CurrentRow());
        }
        QTest::keyClick(d->findtext, Qt::Key_Escape);
    });
    t.SetCurrentCell(1, 1);
    Activate();
    QTest::keyClick(form.StringGrid, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(find.Seen());
    EXPECT_FALSE(notFound.Seen()) << notFound.Text();
    EXPECT_TRUE(stayed) << "Enter searches without closing the dialog";
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(t.CurrentRow(), 3) << "Escape keeps the last match";
}

TEST_F(DesktopConventionsTest, TheOptionsShowTheirStateWhetherOnOrOff) {
    for (QAction* item : {form.GetGlobalGroups, form.GetLocalGroups}) {
        EXPECT_TRUE(item->isCheckable());
        EXPECT_FALSE(item->isChecked()) << "off at start, as a run reads it";
    }
    // An item that is off draws an empty box: it looks unlike an item that has no state.
    const QImage off = MenuImage(form.Options1);
    form.GetGlobalGroups->setCheckable(false);
    const QImage plain = MenuImage(form.Options1);
    form.GetGlobalGroups->setCheckable(true);
    EXPECT_NE(off, plain);
    // Choosing an item turns it on; the next run reads it.
    form.GetGlobalGroups->trigger();
    const QImage on = MenuImage(form.Options1);
    EXPECT_NE(on, off);
    EXPECT_TRUE(form.GetGlobalGroups->isChecked());
    EXPECT_FALSE(form.GetLocalGroups->isChecked()) << "the items are independent";
    form.GetLocalGroups->trigger();
    EXPECT_TRUE(form.GetGlobalGroups->isChecked() && form.GetLocalGroups->isChecked());
    RunReport(QStringLiteral("Sales"));
    EXPECT_NE(form.StringGrid->Table().Cell(16, 1), "");
    form.GetGlobalGroups->trigger();
    EXPECT_FALSE(form.GetGlobalGroups->isChecked());
    RunReport(QStringLiteral("Sales"));
    EXPECT_EQ(form.StringGrid->Table().Cell(16, 1), "");
}

TEST_F(DesktopConventionsTest, TypingIntoAFiltersNumberBoxChoosesThatFilter) {
    struct Case {
        const char* name;
        QSpinBox* box;
        QRadioButton* filter;
        std::function<void(QSpinBox*)> input;
        int value;
    };
    const Case cases[] = {
        {"typed days", form.MinPasswordAge, form.PasswordAge,
         [](QSpinBox* b) { QTest::keyClicks(b, "30"); }, 30},
        {"typed attempts", form.PasswordAttempts, form.BadPasswordsOnly,
         [](QSpinBox* b) { QTest::keyClicks(b, "3"); }, 3},
        {"stepped days", form.MinPasswordAge, form.PasswordAge,
         [](QSpinBox* b) { QTest::keyClick(b, Qt::Key_Up); }, 1},
        {"attempts erased", form.PasswordAttempts, form.BadPasswordsOnly,
         [](QSpinBox* b) { QTest::keyClick(b, Qt::Key_Backspace); }, 0},
    };
    for (const Case& c : cases) {
        form.None->click();
        c.box->setValue(0);
        ASSERT_FALSE(c.filter->isChecked());
        c.box->setFocus(Qt::OtherFocusReason);
        c.box->selectAll();
        c.input(c.box);
        EXPECT_TRUE(c.filter->isChecked()) << c.name;
        EXPECT_FALSE(form.None->isChecked()) << c.name;
        EXPECT_EQ(SpinEditValue(c.box->text()), c.value) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), c.box) << c.name << ": the typing goes on there";
    }
    // Setting a number from the program chooses nothing.
    form.None->click();
    form.MinPasswordAge->setValue(12);
    EXPECT_TRUE(form.None->isChecked());
}

TEST_F(DesktopConventionsTest, ASaveTellsHowManyUsersWentToWhichFile) {
    RunReport(QStringLiteral("Staff"));
    const int users = DataRows();
    ASSERT_GT(users, 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    form.SaveDialog->setDirectory(dir.path());
    struct Case {
        int type; // in the dialog's list, from 1
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        {1, "report", "report.html"}, {2, "report", "report.csv"}, {3, "report", "report.xlsx"}};
    for (const Case& c : cases) {
        test::WhenShown<QFileDialog> answer(
            [&](QFileDialog* d) { SaveAs(d, QString::fromLatin1(c.typed), c.type); });
        form.SaveAs1->trigger();
        ASSERT_TRUE(answer.Seen());
        const QString path = dir.filePath(QString::fromLatin1(c.written));
        EXPECT_EQ(form.Statusbar1->text(),
                  QStringLiteral("Saved %1 users to %2").arg(users).arg(path));
        EXPECT_EQ(RowsReadBack(path), users) << c.written;
    }

    // Nothing saved, nothing said: a cancelled dialog and a file that cannot be written.
    form.Statusbar1->setText(QStringLiteral("Ready"));
    {
        test::WhenShown<QFileDialog> cancel([](QFileDialog* d) { d->reject(); });
        form.SaveAs1->trigger();
        EXPECT_TRUE(cancel.Seen());
    }
    {
        test::WhenShown<QFileDialog> answer([&](QFileDialog* d) {
            SaveAs(d, dir.filePath(QStringLiteral("missing/report.csv")), 2);
        });
        test::MessageBoxWatcher error;
        form.SaveAs1->trigger();
        EXPECT_TRUE(error.Seen());
    }
    EXPECT_EQ(form.Statusbar1->text(), "Ready");

    // One user is one user.
    form.StringGrid->Table().SetDataRowCount(1);
    test::WhenShown<QFileDialog> answer([&](QFileDialog* d) { SaveAs(d, "one", 1); });
    form.SaveAs1->trigger();
    EXPECT_EQ(form.Statusbar1->text(),
              QStringLiteral("Saved 1 user to %1").arg(dir.filePath(QStringLiteral("one.html"))));
}

TEST_F(DesktopConventionsTest, ARunStartsAtTheFirstColumn) {
    form.resize(420, form.height()); // narrower than the report's columns
    RunReport(QStringLiteral("Staff"));
    QScrollBar* bar = form.StringGrid->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    form.StringGrid->Table().SetCurrentCell(10, 2);
    form.RunReport1->trigger();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GT(bar->maximum(), 0);
}
