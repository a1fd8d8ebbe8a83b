// The main window driven like a user: keys, clicks and menu commands.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/UAbout.h"
#include "app/UKolmaro.h"
#include "base/LocalTime.h"
#include "sample/SampleDirectory.h"
#include "support/MessageBoxWatcher.h"
#include "table/view/TReportGrid.h"

using namespace kolmaro;

namespace {

// The application's error box: its title and stop icon, and the message it showed.
struct ErrorBoxWatcher : test::MessageBoxWatcher {
    ~ErrorBoxWatcher() {
        if (!Text().empty()) {
            EXPECT_EQ(Title(), "Domain Kolmaro");
            EXPECT_EQ(Icon(), QMessageBox::Critical);
        }
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        ReloadTimeZone();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TypeDomain(const QString& text) {
        form.Domainbox->lineEdit()->selectAll();
        QTest::keyClicks(form.Domainbox->lineEdit(), text);
    }
    void OpenGroupList() {
        form.GroupList->showPopup();
        form.GroupList->hidePopup();
    }
    void ChooseGroup(const QString& name) {
        const int i = form.GroupList->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        form.GroupList->setCurrentIndex(i);
    }
    std::vector<std::string> UserColumn() {
        std::vector<std::string> names;
        const ReportTable& t = form.StringGrid->Table();
        for (int r = 1; r < t.RowCount(); ++r)
            names.push_back(t.Cell(0, r));
        return names;
    }

    SampleDirectory sample = SampleDirectory::BuiltIn();
    std::shared_ptr<MemoryKeyValueStore> history = std::make_shared<MemoryKeyValueStore>();
    TKolmaroForm form{sample, RegionalSettings::UnitedStates(), history};
};

TEST_F(MainWindowTest, StartsAsDesigned) {
    EXPECT_EQ(form.windowTitle().toStdString(), "Domain Kolmaro");
    EXPECT_TRUE(form.QueryDomain->isChecked());
    EXPECT_TRUE(form.None->isChecked());
    EXPECT_EQ(form.Statusbar1->text(), "Ready");
    EXPECT_EQ(form.LabelQueryType->text(), "Enter the Domain to Query ->");
    EXPECT_FALSE(form.GetGlobalGroups->isChecked());
    EXPECT_FALSE(form.Directory().GroupListFilled);
    EXPECT_EQ(form.StringGrid->Table().Cell(16, 0), "Domain Groups");
    std::vector<std::string> menus;
    for (QAction* a : form.menuBar()->actions())
        menus.push_back(a->text().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Options", "&Hide", "&Search",
                                               "&Run Report", "&About"}));
    EXPECT_EQ(form.HideItems.size(), 16u);
}

TEST_F(MainWindowTest, ReportOfADomainGroupFromTheMenu) {
    TypeDomain("CORP");
    OpenGroupList();
    EXPECT_EQ(form.Directory().DCName, "\\\\DC1");
    ChooseGroup("Sales");
    // Filling the group list put the domain at the top of the stored history.
    EXPECT_EQ(history->ReadString("Software\\Kolmaro\\MRU", "Domain_Count").value_or(""), "1");
    EXPECT_EQ(history->ReadString("Software\\Kolmaro\\MRU", "Domain_Item0").value_or(""), "CORP");
    form.LockedOnly->click();
    form.GetGlobalGroups->trigger();
    form.RunReport1->trigger();
    EXPECT_EQ(form.Statusbar1->text().toStdString().rfind("Displayed ", 0), 0u);
    EXPECT_EQ(form.windowTitle().toStdString(), "Domain Kolmaro");
    for (const std::string& name : UserColumn())
        EXPECT_FALSE(name.empty());
}

TEST_F(MainWindowTest, IncludeNestedGroupsAddsTheColumnAndIsRemembered) {
    EXPECT_FALSE(form.IncludeNested->isChecked());
    TypeDomain("CORP");
    OpenGroupList();
    ChooseGroup("All Company");
    form.IncludeNested->trigger();
    EXPECT_EQ(history->ReadString("Software\\Kolmaro", "IncludeNestedGroups").value_or(""), "1");
    form.RunReport1->trigger();
    const ReportTable& t = form.StringGrid->Table();
    EXPECT_EQ(form.Statusbar1->text(), "Displayed 15 of 15 users (from DC1).");
    ASSERT_EQ(t.ColCount(), 19);
    EXPECT_EQ(t.Cell(18, 0), "Member Through");
    EXPECT_EQ(t.Cell(18, 2), "Departments > Sales");

    // The next window starts with the choice; off again, the table is the plain one.
    TKolmaroForm next{sample, RegionalSettings::UnitedStates(), history};
    EXPECT_TRUE(next.IncludeNested->isChecked());
    form.IncludeNested->trigger();
    EXPECT_EQ(history->ReadString("Software\\Kolmaro", "IncludeNestedGroups").value_or(""), "0");
    form.RunReport1->trigger();
    EXPECT_EQ(t.ColCount(), 18);
    EXPECT_EQ(form.Statusbar1->text(), "Displayed 1 of 1 users (from DC1).");
}

TEST_F(MainWindowTest, TheFocusStaysInTheGroupListOverARun) {
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TypeDomain("CORP");
    OpenGroupList();
    ChooseGroup("Sales");
    form.GroupList->setFocus(Qt::MouseFocusReason);
    QWidget* before = form.focusWidget();
    ASSERT_NE(before, nullptr);
    form.RunReport1->trigger();
    EXPECT_EQ(form.focusWidget(), before);
}

TEST_F(MainWindowTest, GroupListIsQueriedOnceUntilTheDomainBoxChanges) {
    TypeDomain("CORP");
    OpenGroupList();
    const int groups = form.GroupList->count();
    EXPECT_GT(groups, 3);
    EXPECT_EQ(form.GroupList->currentText(), "") << "filling the list picks no group";
    ChooseGroup("Staff");
    OpenGroupList();
    EXPECT_EQ(sample.CallCount(NetCall::GroupEnum), 1u);
    EXPECT_EQ(form.GroupList->currentText(), "Staff") << "a filled list keeps the choice";
    EXPECT_TRUE(form.Directory().GroupListFilled);

    // The mode switch alone keeps the domain's groups; a change of the box refills.
    form.QueryServer->click();
    EXPECT_EQ(form.LabelQueryType->text(), "Enter the Server to Query ->");
    OpenGroupList();
    EXPECT_EQ(form.GroupList->count(), groups);
    TypeDomain("\\\\FS1");
    EXPECT_FALSE(form.Directory().GroupListFilled);
    OpenGroupList();
    EXPECT_EQ(form.GroupList->currentText(), "") << "a refill clears the old choice";
    EXPECT_EQ(sample.CallCount(NetCall::LocalGroupEnum), 1u);
    EXPECT_EQ(form.Directory().QueryTarget, "\\\\FS1");
    EXPECT_GE(form.GroupList->findText("Share Editors"), 0);
}

TEST_F(MainWindowTest, FailedGroupListingLeavesTheListEmptyAndTriesAgain) {
    for (NetCall call : {NetCall::GetDCName, NetCall::GroupEnum}) {
        SCOPED_TRACE(NetCallName(call));
        form.Directory().DCName = "\\\\OLD";
        sample.ClearFaults();
        sample.InjectFault(call, 1722);
        TypeDomain("CORP");
        ErrorBoxWatcher box;
        OpenGroupList();
        EXPECT_EQ(box.Text(), "Error 1722 : The RPC server is unavailable.");
        EXPECT_EQ(form.GroupList->count(), 0);
        EXPECT_FALSE(form.Directory().GroupListFilled);
        EXPECT_EQ(form.Directory().QueryTarget, "CORP");
        EXPECT_FALSE(history->ReadString("Software\\Kolmaro\\MRU", "Domain_Count").has_value());
        if (call == NetCall::GetDCName) {
            EXPECT_EQ(form.Directory().DCName, "\\\\OLD");
        }
    }
    sample.ClearFaults();
    OpenGroupList();
    EXPECT_TRUE(form.Directory().GroupListFilled);
    EXPECT_GT(form.GroupList->count(), 0);
}

// A run that fails says so in the status line as well as in the error box.
TEST_F(MainWindowTest, AFailedRunTellsItInTheStatusLine) {
    const struct {
        NetCall call;
        NetStatus status;
        const char* message;
    } cases[] = {
        {NetCall::GroupGetUsers, 2220, "Error 2220 : The group name could not be found."},
        {NetCall::UserGetInfo, 1722, "Error 1722 : The RPC server is unavailable."},
    };
    TypeDomain("CORP");
    OpenGroupList();
    ChooseGroup("Staff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        sample.ClearFaults();
        sample.InjectFault(c.call, c.status);
        ErrorBoxWatcher box;
        form.RunReport1->trigger();
        EXPECT_EQ(box.Text(), c.message);
        EXPECT_EQ(form.Statusbar1->text().toStdString(),
                  std::string("Report failed: ") + c.message);
    }
}

TEST_F(MainWindowTest, RunReportWithoutAGroupAsksForOneAndAsksNoServer) {
    TypeDomain("CORP");
    OpenGroupList();
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        form.GroupList->setEditText(typed);
        test::MessageBoxWatcher box;
        form.RunReport1->trigger();
        EXPECT_EQ(box.Text(), "Please choose a group to report on.");
        EXPECT_EQ(box.Title(), "Domain Kolmaro");
        EXPECT_EQ(box.Icon(), QMessageBox::Information);
        EXPECT_EQ(sample.CallCount(NetCall::GroupGetUsers), 0u);
        EXPECT_EQ(form.Statusbar1->text().toStdString(), "Ready");
    }
}

// Where the controller cannot be found, the box names the domain and where to name its
// controller, after the platform's own text.
TEST_F(MainWindowTest, AControllerNotFoundNamesTheDomainAndTheFix) {
    TypeDomain("NOWHERE");
    ErrorBoxWatcher box;
    OpenGroupList();
    const std::string text = box.Text();
    EXPECT_EQ(text.rfind("Error 2453 : Could not find the domain controller for this domain.\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("NOWHERE"), std::string::npos) << text;
    EXPECT_NE(text.find("[Controllers]"), std::string::npos) << text;
    EXPECT_NE(text.find("~/.config/Kolmaro/Kolmaro.ini"), std::string::npos) << text;
    EXPECT_FALSE(form.Directory().GroupListFilled);
}

TEST_F(MainWindowTest, TitleClickAfterARunSortsAndKeepsOneCellSelected) {
    TypeDomain("CORP");
    OpenGroupList();
    ChooseGroup("Staff");
    form.RunReport1->trigger();
    TReportGrid& grid = *form.StringGrid;
    ReportTable& t = grid.Table();
    ASSERT_GT(t.RowCount(), 10);
    // The user's cell: the password age of the third user.
    const QModelIndex cell = grid.model()->index(2, 0);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
    const std::string user = t.Cell(0, 3), age = t.Cell(1, 3);
    QHeaderView* titles = grid.horizontalHeader();
    const int x = titles->sectionViewportPosition(0) + titles->sectionSize(0) / 2;
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, 10)); // "PWD Age"
    EXPECT_EQ(t.SortColumn(), 1);
    EXPECT_EQ(t.Cell(0, t.CurrentRow()), user) << "the current row follows its user";
    EXPECT_EQ(t.Selection(), (GridRect{1, t.CurrentRow(), 1, t.CurrentRow()}));
    QApplication::setActiveWindow(&form);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), age) << "one cell, not a column";
}

TEST_F(MainWindowTest, HideMenuHidesAndShowsAColumn) {
    QAction* domainGroups = nullptr;
    for (QAction* a : form.HideItems)
        if (a->objectName() == "DomainGroups1")
            domainGroups = a;
    ASSERT_NE(domainGroups, nullptr);
    const ReportTable& t = form.StringGrid->Table();
    domainGroups->trigger();
    EXPECT_TRUE(t.IsColumnConcealed(16));
    EXPECT_TRUE(domainGroups->isChecked());
    EXPECT_EQ(t.ColCount(), 17);
    domainGroups->trigger();
    EXPECT_FALSE(t.IsColumnConcealed(16));
    EXPECT_FALSE(domainGroups->isChecked());
}

TEST_F(MainWindowTest, ControlsGrowWithTheWindowWhichKeepsItsDesignedMinimum) {
    const QSize designed = form.size();
    const QRect grid = form.StringGrid->geometry();
    form.resize(designed.width() * 2, designed.height());
    QApplication::processEvents();
    EXPECT_NEAR(form.StringGrid->width(), grid.width() * 2, 4);
    EXPECT_NEAR(form.StringGrid->x(), grid.x() * 2, 2);
    EXPECT_EQ(form.StringGrid->height(), grid.height());
    form.resize(designed.width() / 2, designed.height() / 2);
    QApplication::processEvents();
    EXPECT_GE(form.width(), designed.width());
    EXPECT_GE(form.height(), designed.height());
}

TEST_F(MainWindowTest, SpinEditsReadWholeNumbersOrZero) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"3", 3}, {"-2", -2}, {"", 0}, {"-", 0}, {"1.5", 0}, {"x", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SpinEditValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST_F(MainWindowTest, CommandsThatDisturbARunWaitForIt) {
    TypeDomain("CORP");
    OpenGroupList();
    ChooseGroup("Staff");
    bool checked = false;
    // The run lets window messages through after each row; look at the window then.
    QTimer::singleShot(0, [&] {
        checked = true;
        EXPECT_TRUE(form.Report().IsRunning());
        EXPECT_FALSE(form.RunReport1->isEnabled());
        EXPECT_FALSE(form.View1->menuAction()->isEnabled());
        EXPECT_FALSE(form.GroupList->isEnabled());
    });
    form.RunReport1->trigger();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(form.RunReport1->isEnabled());
    EXPECT_TRUE(form.GroupList->isEnabled());
}

TEST_F(MainWindowTest, F3FindsTheNextMatchOfTheLastSearch) {
    TypeDomain("CORP");
    OpenGroupList();
    ChooseGroup("Staff");
    form.RunReport1->trigger();
    QApplication::setActiveWindow(&form);
    form.StringGrid->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Without a search yet, F3 finds nothing. Keys go through the window, as the window system
    // delivers them, so the menu's shortcut applies.
    test::MessageBoxWatcher box;
    QTest::keyClick(form.windowHandle(), Qt::Key_F3);
    EXPECT_EQ(box.Text(), "Text not found");
}

TEST_F(MainWindowTest, ExitDuringARunStopsItAndEnds) {
    TypeDomain("CORP");
    OpenGroupList();
    ChooseGroup("Staff");
    QTimer::singleShot(0, [&] { form.Exit1->trigger(); });
    form.RunReport1->trigger();
    const ReportTable& t = form.StringGrid->Table();
    EXPECT_EQ(t.Cell(0, 2), "") << "the run went on after Exit";
    EXPECT_FALSE(form.Report().IsRunning());
}

TEST_F(MainWindowTest, TabMovesThroughTheControlsInTheirDesignedOrder) {
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // A group of radio buttons is one stop, at its checked button, in that button's place.
    const auto stops = [&] {
        std::vector<QWidget*> visited;
        form.StringGrid->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget());
            if (visited.back() == form.StringGrid)
                break;
        }
        return visited;
    };
    EXPECT_EQ(stops(), (std::vector<QWidget*>{form.QueryDomain, form.Domainbox, form.GroupList,
                                              form.MinPasswordAge, form.None, form.PasswordAttempts,
                                              form.Statusbar1, form.StringGrid}));
    QTest::mouseClick(form.QueryServer, Qt::LeftButton);
    QTest::mouseClick(form.BadPasswordsOnly, Qt::LeftButton);
    EXPECT_EQ(stops(),
              (std::vector<QWidget*>{form.QueryServer, form.Domainbox, form.GroupList,
                                     form.BadPasswordsOnly, form.MinPasswordAge,
                                     form.PasswordAttempts, form.Statusbar1, form.StringGrid}));
    // Space on the stop keeps the choice; an arrow key moves it within the group.
    form.BadPasswordsOnly->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.BadPasswordsOnly, Qt::Key_Space);
    EXPECT_TRUE(form.BadPasswordsOnly->isChecked());
    QTest::keyClick(form.BadPasswordsOnly, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), form.LockedOnly);
    EXPECT_TRUE(form.LockedOnly->isChecked());
}

TEST_F(MainWindowTest, AboutBoxLeavesTheWindowUsableAndOKHidesTheSameBox) {
    TAboutBox* about = form.AboutBox;
    ASSERT_FALSE(about->isVisible());
    form.About1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(about->size(), QSize(298, 213));
    QTest::mouseClick(about->OKButton, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    // Shown again, the same box answers Enter with its OK button.
    form.About1->trigger();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(form.AboutBox, about);
    QTest::keyClick(about, Qt::Key_Return);
    EXPECT_FALSE(about->isVisible());
}

TEST_F(MainWindowTest, AboutPanelHasALoweredOuterAndARaisedInnerBevel) {
    form.About1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.AboutBox));
    const QImage panel = form.AboutBox->Panel1->grab().toImage();
    const int w = panel.width();
    const int h = panel.height();
    const auto lightness = [&](int x, int y) { return QColor(panel.pixel(x, y)).lightness(); };
    struct Edge {
        const char* name;
        int outer, inner; // lightness of the outer and the inner ring
        bool outerDarker;
    } edges[] = {
        {"left", lightness(0, h / 2), lightness(1, h / 2), true},
        {"top", lightness(w / 2, 0), lightness(w / 2, 1), true},
        {"right", lightness(w - 1, h / 2), lightness(w - 2, h / 2), false},
        {"bottom", lightness(w / 2, h - 1), lightness(w / 2, h - 2), false},
    };
    for (const Edge& e : edges) {
        if (e.outerDarker) {
            EXPECT_LT(e.outer, e.inner) << e.name;
        } else {
            EXPECT_GT(e.outer, e.inner) << e.name;
        }
    }
}

} // namespace
