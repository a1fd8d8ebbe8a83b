#include "support/MessageBoxWatcher.h"
#include "table/view/FindCommands.h"
#include "table/view/TReportGrid.h"
#include "table/view/finddlg.h"
#include "table/view/findhlp.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kolmaro;

namespace {

// What a user enters in the Find dialog.
struct Entry {
    std::string text;
    bool caseSensitive = false, whole = false, regular = false, leftRight = false;
    enum { Grid, Column, Row } where = Grid;
};

// Answers the modal windows that open while a command runs: the Find dialog through `fill`,
// a message box by noting its text and pressing OK.
class ModalAnswers {
public:
    explicit ModalAnswers(std::function<void(Tfinddlg&)> fill)
        : boxes_(PressOK, test::Windows::Every),
          dialog_([fill = std::move(fill)](Tfinddlg* d) { fill(*d); }) {}
    std::vector<std::string> Messages() const { return boxes_.Texts(); }

private:
    static void PressOK(QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Information");
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    }
    test::MessageBoxWatcher boxes_;
    test::WhenShown<Tfinddlg> dialog_;
};

void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Types and ticks like a user, then presses OK.
void Enter(Tfinddlg& d, const Entry& e) {
    EXPECT_TRUE(d.findtext->text().isEmpty()) << "the dialog opens empty";
    EXPECT_TRUE(d.dirTopDown->isChecked() && d.whereGrid->isChecked());
    QTest::keyClicks(d.findtext, QString::fromStdString(e.text));
    if (e.caseSensitive)
        Click(d.chkcase);
    if (e.whole)
        Click(d.chkfull);
    if (e.regular)
        Click(d.chkregular);
    if (e.leftRight)
        Click(d.dirLeftRight);
    if (e.where == Entry::Column)
        Click(d.whereColumn);
    if (e.where == Entry::Row)
        Click(d.whereRow);
    Click(d.Button1);
}

// A report of four users; stored column 1 (PWD Age) is hidden, so stored column c shows at
// c - 1 from column 2 on.
class FindGrid : public ::testing::Test {
protected:
    void SetUp() override {
        grid.SetRegionalSettings(RegionalSettings::UnitedStates());
        ReportTable& t = grid.Table();
        t.SetDataRowCount(4);
        const std::vector<std::vector<std::string>> rows = {
            {"Admin", "3", "User", "", "", "Admin stuff"},
            {"bob", "Admin", "Users", "", "", "user"},
            {"carol", "5", "Admin", "", "", "USER"},
            {"dave", "7", "Guest", "", "", "Tempuser"},
        };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c)
                t.SetCell(c, r + 1, rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        t.ConcealColumn(1);
    }

    // Runs Find First with the entry; the current cell after it, or (-1, -1) when the user was
    // told "Text not found".
    FoundCell FindFirst(const Entry& e) {
        ModalAnswers answers([&](Tfinddlg& d) { Enter(d, e); });
        FindFirst1Click(grid, nullptr);
        return Outcome(answers);
    }
    FoundCell FindNext() {
        ModalAnswers answers([](Tfinddlg&) { ADD_FAILURE() << "no dialog for Find Next"; });
        FindNext1Click(grid, nullptr);
        return Outcome(answers);
    }
    FoundCell Outcome(const ModalAnswers& answers) {
        if (!answers.Messages().empty()) {
            EXPECT_EQ(answers.Messages(), std::vector<std::string>{"Text not found"});
            return FoundCell{};
        }
        return FoundCell{grid.Table().CurrentCol(), grid.Table().CurrentRow()};
    }

    TReportGrid grid;
};

} // namespace

TEST_F(FindGrid, FindFirstFollowsTheDialogsChoices) {
    struct Case {
        Entry entry;
        FoundCell current; // the current cell before the command
        FoundCell expected;
        const char* why;
    };
    const Case cases[] = {
        {{"Admin"}, {1, 1}, {1, 3}, "not the fixed UserID column, nor the hidden column"},
        {{"Privilege"}, {1, 1}, {-1, -1}, "the header row is never searched"},
        {{"user", false, true}, {1, 1}, {1, 1}, "whole cell ignoring case: User, not Users"},
        {{"user", true, true}, {1, 1}, {4, 2}, "whole cell with case"},
        {{"USER", true}, {1, 1}, {4, 3}, "with case"},
        {{"user"}, {1, 1}, {1, 1}, "top-down: the leftmost column first"},
        {{"user", false, false, false, true}, {1, 1}, {1, 1}, "left-right"},
        {{"stuff", false, false, false, true}, {1, 1}, {4, 1}, "left-right, first row"},
        {{"adm*", false, false, true}, {1, 1}, {1, 3}, "expression: starts with"},
        {{"adm", false, false, true}, {1, 1}, {-1, -1}, "expression: the whole cell"},
        {{"admin", true, false, true}, {1, 1}, {-1, -1}, "expression with case"},
        {{"", false, false, false}, {1, 1}, {-1, -1}, "an empty text finds nothing"},
        {{"", false, false, true}, {1, 1}, {2, 1}, "an empty expression finds an empty cell"},
        {{"user", false, false, false, false, Entry::Column}, {4, 4}, {4, 2}, "current column"},
        {{"user", false, false, false, false, Entry::Row}, {2, 4}, {4, 4}, "current row"},
        {{"admin", false, false, false, false, Entry::Row}, {2, 4}, {-1, -1}, "not in this row"},
    };
    for (const Case& c : cases) {
        grid.Table().SetCurrentCell(c.current.col, c.current.row);
        const FoundCell before{grid.Table().CurrentCol(), grid.Table().CurrentRow()};
        const FoundCell got = FindFirst(c.entry);
        if (c.expected.col < 0) {
            EXPECT_EQ(got, FoundCell{}) << c.why;
            EXPECT_EQ(before, (FoundCell{grid.Table().CurrentCol(), grid.Table().CurrentRow()}))
                << "a miss leaves the current cell";
        } else {
            EXPECT_EQ(got, c.expected) << c.why;
        }
    }
}

TEST_F(FindGrid, FindNextWalksTheMatchesThenStartsOverAfterAMiss) {
    EXPECT_EQ(FindNext(), FoundCell{}) << "nothing to find before Find First";
    const std::vector<FoundCell> walk = {{1, 1}, {1, 2}, {4, 2}, {4, 3}, {4, 4}};
    EXPECT_EQ(FindFirst({"user"}), walk[0]);
    for (size_t k = 1; k < walk.size(); ++k)
        EXPECT_EQ(FindNext(), walk[k]) << k;
    EXPECT_EQ(FindNext(), FoundCell{});
    EXPECT_EQ(FindNext(), walk[0]) << "after a miss the scope is scanned from its start again";

    // Left to right, in the current row only: F3 stays in that row, and after a miss begins
    // again at its first normal cell, never at the user name.
    grid.Table().SetCurrentCell(3, 2);
    EXPECT_EQ(FindFirst({"user", false, false, false, true, Entry::Row}), (FoundCell{1, 2}));
    EXPECT_EQ(FindNext(), (FoundCell{4, 2}));
    EXPECT_EQ(FindNext(), FoundCell{});
    EXPECT_EQ(FindNext(), (FoundCell{1, 2}));
}

TEST_F(FindGrid, FindNextFinishesTheLineOfTheLastMatchAfterTheUserMoved) {
    // F3 goes on behind the last match, whatever cell the user has moved to since; only the
    // end of the scan is taken from the current cell's row or column.
    struct Case {
        Entry entry;
        FoundCell start, first, moveTo, next;
        const char* why;
    };
    const Entry rowLeftRight{"user", false, false, false, true, Entry::Row};
    const Entry rowTopDown{"user", false, false, false, false, Entry::Row};
    const Entry columnTopDown{"user", false, false, false, false, Entry::Column};
    const Entry emptyColumnLeftRight{"", false, false, true, true, Entry::Column};
    const Case cases[] = {
        {rowLeftRight, {1, 1}, {1, 1}, {2, 3}, {1, 2}, "rows down to the current one"},
        {rowTopDown, {1, 1}, {1, 1}, {2, 3}, {1, 2}, "the last match's column first"},
        {columnTopDown, {1, 1}, {1, 1}, {4, 1}, {1, 2}, "columns up to the current one"},
        {emptyColumnLeftRight, {2, 1}, {2, 1}, {4, 2}, {3, 1}, "the last match's row first"},
        {rowLeftRight, {1, 3}, {4, 3}, {1, 1}, {-1, -1}, "the current row lies behind"},
    };
    for (const Case& c : cases) {
        grid.Table().SetCurrentCell(c.start.col, c.start.row);
        EXPECT_EQ(FindFirst(c.entry), c.first) << c.why;
        grid.Table().SetCurrentCell(c.moveTo.col, c.moveTo.row);
        EXPECT_EQ(FindNext(), c.next) << c.why;
    }
}

TEST_F(FindGrid, CaseFollowsTheLocaleAndWildcardsTakeWholeCharacters) {
    // Stored column 2 shows at column 1.
    const char* cells[] = {"İstanbul", "Istanbul", "Jörg", "Jürgen"};
    for (int r = 0; r < 4; ++r)
        grid.Table().SetCell(2, r + 1, cells[r]);
    struct Case {
        const char* caseLocale;
        Entry entry;
        FoundCell expected;
    };
    const Case cases[] = {
        {"en_US", {"istanbul"}, {1, 2}},
        {"tr_TR", {"istanbul"}, {1, 1}}, // Turkish upper-cases i to İ
        {"tr_TR", {"istanbul", false, true}, {1, 1}},
        {"en_US", {"j?rg", false, false, true}, {1, 3}},
        {"en_US", {"J?rg", true, false, true}, {1, 3}},
        {"en_US", {"j?rgen", false, false, true}, {1, 4}},
        {"en_US", {"JÖRG", false, true}, {1, 3}},
    };
    for (const Case& c : cases) {
        RegionalSettings rs = RegionalSettings::UnitedStates();
        rs.caseLocale = c.caseLocale;
        grid.SetRegionalSettings(rs);
        grid.Table().SetCurrentCell(1, 1);
        EXPECT_EQ(FindFirst(c.entry), c.expected) << c.caseLocale << " " << c.entry.text;
    }
}

TEST_F(FindGrid, AMissedFindFirstKeepsTheLastMatch) {
    EXPECT_EQ(FindFirst({"Admin"}), (FoundCell{1, 3}));
    EXPECT_EQ(FindFirst({"nobody"}), FoundCell{});
    EXPECT_EQ(grid.Finder().LastMatch(), (FoundCell{1, 3}));
    EXPECT_EQ(FindNext(), FoundCell{});
    EXPECT_EQ(grid.Finder().LastMatch(), FoundCell{}) << "a missed Find Next forgets it";
}

TEST_F(FindGrid, DialogLayoutAndButtons) {
    bool checked = false;
    ModalAnswers answers([&](Tfinddlg& d) {
        EXPECT_EQ(d.windowTitle(), "Find");
        EXPECT_EQ(d.size(), QSize(360, 174));
        EXPECT_EQ(d.where->title(), "Where ");
        EXPECT_EQ(d.dir->title(), "Direction");
        QTest::keyClicks(d.findtext, "Admin");
        bool helped = false;
        QTimer::singleShot(20, [&] {
            auto* help = qobject_cast<Tfindhlp*>(QApplication::activeModalWidget());
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->windowTitle(), "Find help");
            EXPECT_EQ(help->Label9->text(), "& or ^");
            helped = true;
            Click(help->Button1);
        });
        Click(d.Button3);
        EXPECT_TRUE(helped);
        EXPECT_EQ(d.findtext->text(), "Admin") << "the Find dialog is unchanged";
        checked = true;
        Click(d.Button2);
    });
    grid.Table().SetCurrentCell(2, 2);
    FindFirst1Click(grid, nullptr);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(answers.Messages().empty());
    EXPECT_EQ(grid.Table().CurrentCol(), 2) << "Cancel does nothing";
    EXPECT_EQ(grid.Finder().Text(), "") << "Cancel keeps no text";
}

TEST_F(FindGrid, EnterInTheTextBoxFindsFirstThenNextAndKeepsTheDialogOpen) {
    struct Step {
        std::function<void(Tfinddlg&)> change; // before Enter; none for Enter alone
        FoundCell expected;                    // (-1, -1): "Text not found"
        const char* why;
    };
    const auto retype = [](const char* text) {
        return [text](Tfinddlg& d) {
            d.findtext->selectAll();
            QTest::keyClicks(d.findtext, text);
        };
    };
    const auto tick = [](Tfinddlg& d) { Click(d.chkcase); };
    const Step steps[] = {
        {retype("user"), {1, 1}, "the first Enter is Find First"},
        {{}, {1, 2}, "the next ones are Find Next"},
        {{}, {4, 2}, "on into the next column"},
        {retype("admin"), {1, 3}, "a new text starts over"},
        {{}, {4, 1}, "and goes on from there"},
        {tick, {-1, -1}, "a changed option starts over: no \"admin\" with case"},
        {tick, {1, 3}, "and again when it is changed back"},
    };
    test::MessageBoxWatcher boxes(test::Windows::Every);
    std::size_t done = 0;
    test::WhenShown<Tfinddlg> dialog([&](Tfinddlg* d) {
        for (const Step& step : steps) {
            if (step.change)
                step.change(*d);
            const std::size_t told = boxes.Texts().size();
            QTest::keyClick(d->findtext, Qt::Key_Return);
            const bool missed = boxes.Texts().size() > told;
            const FoundCell now =
                missed ? FoundCell{}
                       : FoundCell{grid.Table().CurrentCol(), grid.Table().CurrentRow()};
            EXPECT_EQ(now, step.expected) << step.why;
            EXPECT_TRUE(d->isVisible()) << step.why << ": Enter does not close the dialog";
            ++done;
        }
        Click(d->Button2);
    });
    grid.Table().SetCurrentCell(2, 2);
    FindFirst1Click(grid, nullptr);
    EXPECT_EQ(done, std::size(steps));
    for (const std::string& text : boxes.Texts())
        EXPECT_EQ(text, "Text not found");
    EXPECT_EQ(grid.Table().CurrentCol(), 1) << "Cancel keeps the last match";
    EXPECT_EQ(grid.Table().CurrentRow(), 3);
    EXPECT_EQ(FindNext(), (FoundCell{4, 1})) << "Find Next goes on from Enter's search";
}

TEST(FindDialogs, OpenInTheMiddleOfTheScreen) {
    // The owner sits in a corner, so centring over it would put the dialogs there too.
    QWidget owner;
    owner.setGeometry(0, 0, 200, 100);
    owner.show();
    Tfinddlg find(&owner);
    find.show();
    Tfindhlp help(&find);
    help.show();
    const QPoint middle = owner.screen()->geometry().center();
    for (QDialog* d : {static_cast<QDialog*>(&find), static_cast<QDialog*>(&help)})
        EXPECT_LE((d->frameGeometry().center() - middle).manhattanLength(), 8)
            << d->windowTitle().toStdString();
}
