#include "table/view/TReportGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kolmaro;

namespace {

// A report of five users on screen: names in column 0, password ages in 1, privileges in 2.
class SortGrid : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 400);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new TReportGrid(&window);
        grid->SetRegionalSettings(RegionalSettings::UnitedStates());
        layout->addWidget(grid);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ReportTable& t = grid->Table();
        const char* ages[] = {"40", "5", "100", "7", "12"};
        t.SetDataRowCount(5);
        for (int r = 1; r <= 5; ++r) {
            t.SetCell(0, r, "u" + std::to_string(r));
            t.SetCell(1, r, ages[r - 1]);
            t.SetCell(2, r, "p" + std::to_string(r));
        }
        QApplication::processEvents();
    }

    ReportTable& T() { return grid->Table(); }
    QWidget* Header() { return grid->horizontalHeader()->viewport(); }
    QWidget* Corner() { return grid->findChild<QAbstractButton*>(); }
    // Left edge of a shown normal column's title in the header's coordinates.
    int TitleLeft(int shownCol) {
        return grid->horizontalHeader()->sectionViewportPosition(shownCol - 1);
    }
    QPoint TitleMiddle(int shownCol) {
        return QPoint(TitleLeft(shownCol) + T().ColWidth(shownCol) / 2, 10);
    }
    void ClickTitle(int shownCol) {
        QTest::mouseClick(Header(), Qt::LeftButton, {}, TitleMiddle(shownCol));
    }
    void DoubleClick(QWidget* w, QPoint p) {
        QTest::mousePress(w, Qt::LeftButton, {}, p);
        QTest::mouseRelease(w, Qt::LeftButton, {}, p);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, p, w->mapToGlobal(p), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &dbl);
        QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    }
    std::vector<std::string> Column(int storedCol) {
        std::vector<std::string> out;
        for (int r = 1; r < T().RowCount(); ++r)
            out.push_back(T().Cell(storedCol, r));
        return out;
    }
    using Texts = std::vector<std::string>;

    QWidget window;
    TReportGrid* grid = nullptr;
    bool fixedResize = false; // the left button is held on the fixed column's border
};

} // namespace

TEST_F(SortGrid, TitleClicksSortAndFlipTheDirection) {
    ClickTitle(1);
    EXPECT_EQ(T().SortColumn(), 1);
    EXPECT_EQ(Column(1), (Texts{"5", "7", "12", "40", "100"})) << "numbers, ascending";
    EXPECT_EQ(Column(0), (Texts{"u2", "u4", "u5", "u1", "u3"})) << "the fixed column travels";
    ClickTitle(1);
    EXPECT_EQ(Column(1), (Texts{"100", "40", "12", "7", "5"}));
    ClickTitle(2);
    EXPECT_EQ(T().GetSortDirection(), SortDirection::Ascending) << "a new column starts ascending";
    EXPECT_EQ(Column(2), (Texts{"p1", "p2", "p3", "p4", "p5"}));
}

TEST_F(SortGrid, FirstClickOnTheFixedColumnsTitleSortsDescending) {
    QTest::mouseClick(Corner(), Qt::LeftButton, {}, Corner()->rect().center());
    EXPECT_EQ(T().SortColumn(), 0);
    EXPECT_EQ(T().GetSortDirection(), SortDirection::Descending);
    EXPECT_EQ(Column(0), (Texts{"u5", "u4", "u3", "u2", "u1"}));
}

TEST_F(SortGrid, ReleaseInTheBorderZoneDoesNotSort) {
    const int left = TitleLeft(1), right = left + T().ColWidth(1);
    const std::pair<int, bool> cases[] = {{left + 1, false},  {left + 3, false},
                                          {left + 4, true},   {right - 4, true},
                                          {right - 3, false}, {right - 1, false}};
    for (const auto& [x, sorts] : cases) {
        T().SetSortColumn(0);
        QTest::mouseClick(Header(), Qt::LeftButton, {}, QPoint(x, 10));
        EXPECT_EQ(T().SortColumn() == 1, sorts) << "x - left = " << x - left;
    }
}

TEST_F(SortGrid, DoubleClickOnABorderFitsTheColumnWithoutSorting) {
    T().SetColWidth(1, 200);
    T().SetColWidth(2, 200);
    DoubleClick(Header(), QPoint(TitleLeft(1) + T().ColWidth(1) - 1, 10));
    const int fitted = T().ColWidth(1);
    EXPECT_LT(fitted, 200) << "right border: the clicked column fits";
    DoubleClick(Header(), QPoint(TitleLeft(3) + 1, 10));
    EXPECT_LT(T().ColWidth(2), 200) << "left border: the column to the left fits";
    EXPECT_EQ(T().SortColumn(), 0);
    EXPECT_EQ(Column(0), (Texts{"u1", "u2", "u3", "u4", "u5"})) << "no release sorted";
    ClickTitle(1);
    EXPECT_EQ(T().SortColumn(), 1) << "the mark does not outlive the double-click";
}

TEST_F(SortGrid, TheFixedColumnsTitleBorderDragsItsWidthWithoutSorting) {
    QWidget* corner = Corner();
    const auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, corner->mapToGlobal(p), Qt::NoButton,
                      fixedResize ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(corner, &e);
    };
    const int width = T().ColWidth(0);
    const QPoint border(width - 2, 10);
    move(border);
    EXPECT_EQ(corner->cursor().shape(), Qt::SplitHCursor) << "the border shows where to drag";
    move(QPoint(width / 2, 10));
    EXPECT_EQ(corner->cursor().shape(), Qt::ArrowCursor);

    QTest::mousePress(corner, Qt::LeftButton, {}, border);
    fixedResize = true;
    move(border + QPoint(25, 0));
    move(border + QPoint(40, 0));
    QTest::mouseRelease(corner, Qt::LeftButton, {}, border + QPoint(40, 0));
    fixedResize = false;
    QApplication::processEvents();
    EXPECT_EQ(T().ColWidth(0), width + 40);
    EXPECT_EQ(grid->verticalHeader()->width(), width + 40 + ReportTable::kGridLineWidth)
        << "the fixed column is drawn at its new width";
    EXPECT_EQ(T().SortColumn(), 0);
    EXPECT_EQ(Column(0), (Texts{"u1", "u2", "u3", "u4", "u5"})) << "a resize is no click";

    // Dragged down to nothing, the column keeps a border to grab again.
    QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(width + 38, 10));
    fixedResize = true;
    move(QPoint(-500, 10));
    QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(-500, 10));
    fixedResize = false;
    EXPECT_EQ(T().ColWidth(0), grid->horizontalHeader()->minimumSectionSize());

    // A press away from the border is a click on the title, as before.
    T().SetColWidth(0, width);
    QApplication::processEvents();
    QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(width / 2, 10));
    EXPECT_EQ(Column(0), (Texts{"u5", "u4", "u3", "u2", "u1"}));
    EXPECT_EQ(T().ColWidth(0), width);
}

TEST_F(SortGrid, DoubleClickInATitleSortsTwice) {
    ClickTitle(1);
    DoubleClick(Header(), TitleMiddle(1));
    EXPECT_EQ(T().GetSortDirection(), SortDirection::Ascending);
    EXPECT_EQ(Column(1), (Texts{"5", "7", "12", "40", "100"}));
}

TEST_F(SortGrid, OnlyAPressAndReleaseInTheHeaderRowSort) {
    const QPoint cell = grid->visualRect(grid->model()->index(1, 1)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(Header(), Qt::LeftButton, {}, TitleMiddle(1));
    EXPECT_EQ(T().SortColumn(), 0) << "pressed on a data cell";
    QTest::mousePress(Header(), Qt::LeftButton, {}, TitleMiddle(2));
    QTest::mouseRelease(Header(), Qt::LeftButton, {}, TitleMiddle(1));
    EXPECT_EQ(T().SortColumn(), 1) << "the title under the release counts";
    EXPECT_EQ(Column(1), (Texts{"5", "7", "12", "40", "100"}));
}

TEST_F(SortGrid, NeedsTwoDataRowsAndPermission) {
    T().SetDataRowCount(1);
    ClickTitle(1);
    EXPECT_EQ(T().SortColumn(), 0);
    EXPECT_EQ(T().GetSortDirection(), SortDirection::Ascending);

    T().SetDataRowCount(2);
    bool running = true;
    grid->SetSortAllowed([&] { return !running; });
    ClickTitle(1);
    EXPECT_EQ(T().SortColumn(), 0) << "refused while a report runs";
    running = false;
    ClickTitle(1);
    EXPECT_EQ(T().SortColumn(), 1);
    EXPECT_EQ(Column(1), (Texts{"", "40"})) << "the new row is empty, which reads as 0";
}

TEST_F(SortGrid, HiddenColumnsAndTheCurrentRowFollowTheirRecords) {
    T().ConcealColumn(1); // shown column 1 is now stored column 2
    T().SetCurrentCell(1, 3);
    T().SetCell(2, 3, "a"); // u3's privilege sorts first
    ClickTitle(1);
    EXPECT_EQ(T().SortColumn(), 2);
    EXPECT_EQ(T().Cell(0, T().CurrentRow()), "u3");
    EXPECT_EQ(T().CurrentRow(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0) << "the view shows the moved current cell";
    T().RevealColumn(1);
    EXPECT_EQ(Column(0), (Texts{"u3", "u1", "u2", "u4", "u5"}));
    EXPECT_EQ(Column(1), (Texts{"100", "40", "5", "7", "12"})) << "hidden cells kept their rows";
}

TEST_F(SortGrid, TheCurrentRowStaysInSightAfterTheSort) {
    T().SetDataRowCount(300);
    for (int r = 1; r <= 300; ++r)
        T().SetCell(1, r, std::to_string(r));
    QApplication::processEvents();
    T().SetCurrentCell(1, 1); // the smallest age, at the top
    ClickTitle(1);            // ascending: nothing moves
    ClickTitle(1);            // descending: row 1 goes to the bottom
    ASSERT_EQ(T().CurrentRow(), 300);
    const QRect cell = grid->visualRect(grid->currentIndex());
    EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << "scrolled into view";
}

TEST_F(SortGrid, GlyphShowsTheDirectionOnTheSortColumnsTitle) {
    const auto glyphAt = [&](QWidget* w, int left, const std::string& title) {
        const int x =
            left +
            QFontMetrics(grid->FixedFont()).horizontalAdvance(QString::fromStdString(title)) + 10;
        const QImage image = w->grab().toImage();
        return std::pair{image.pixelColor(x, 8 + 4), image.pixelColor(x, 8 - 4)};
    };
    const QColor white(255, 255, 255), grey(128, 128, 128);
    EXPECT_EQ(glyphAt(Corner(), 0, "UserID").first, white) << "ascending on UserID from the start";
    ClickTitle(1);
    EXPECT_NE(glyphAt(Corner(), 0, "UserID").first, white) << "gone from the old sort column";
    EXPECT_EQ(glyphAt(Header(), TitleLeft(1), "PWD Age").first, white) << "base of the triangle";
    ClickTitle(1);
    EXPECT_EQ(glyphAt(Header(), TitleLeft(1), "PWD Age").second, grey) << "pointing down";
}

namespace {

// A left-button drag on a widget from one point to another, in steps, as a hand makes it.
void Drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace

// A click on a title, with the header clickable or not (a report run switches it off and on
// again).
struct TitleGesture {
    const char* what;
    bool clickable;
    friend void PrintTo(const TitleGesture& g, std::ostream* os) { *os << g.what; }
};

class SortGridGesture : public SortGrid, public ::testing::WithParamInterface<TitleGesture> {};

TEST_P(SortGridGesture, SelectsNothingAndCollapsesTheRange) {
    const TitleGesture& c = GetParam();
    grid->horizontalHeader()->setSectionsClickable(c.clickable);
    // A range on u3's and u4's privileges, the current cell on u4's.
    const QModelIndex u3 = grid->model()->index(2, 1), u4 = grid->model()->index(3, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(u3).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->visualRect(u4).center());
    ASSERT_EQ(T().Selection(), (GridRect{2, 3, 2, 4}));
    ASSERT_EQ(T().CurrentRow(), 4);
    ClickTitle(1);
    QApplication::processEvents();

    EXPECT_EQ(T().Cell(1, 0), "PWD Age");
    EXPECT_EQ(T().SortColumn(), 1);
    const int row = T().CurrentRow();
    EXPECT_EQ(row, 2);
    EXPECT_EQ(T().Cell(0, row), "u4") << "the current row follows its record";
    EXPECT_EQ(T().CurrentCol(), 2) << "the current column stays";
    EXPECT_EQ(T().Selection(), (GridRect{2, row, 2, row}))
        << "the range collapses onto the current cell";
    const QModelIndexList shown = grid->selectionModel()->selectedIndexes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), grid->currentIndex());
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(row - 1, 1));
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "p4");
}

// A drag that moves a column ends on a title, which is no click on it; the next click sorts.
TEST_P(SortGridGesture, ADragThatMovesAColumnDoesNotSort) {
    grid->horizontalHeader()->setSectionsClickable(GetParam().clickable);
    // A range in a column the drag leaves in place, which the drag must not change.
    const QModelIndex from = grid->model()->index(2, 2), to = grid->model()->index(3, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(from).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->visualRect(to).center());
    ASSERT_EQ(T().Selection(), (GridRect{3, 3, 3, 4}));
    const int end = TitleLeft(2) + T().ColWidth(2) - 10; // in "Privilege", before its border
    Drag(Header(), TitleMiddle(1), QPoint(end, 10));
    QApplication::processEvents();
    EXPECT_EQ(T().Selection(), (GridRect{3, 3, 3, 4})) << "the drag selects nothing";
    ASSERT_EQ(T().Cell(2, 0), "PWD Age") << "the drag moved the column";
    EXPECT_EQ(T().Cell(1, 0), "Privilege");
    EXPECT_EQ(T().SortColumn(), 0);
    EXPECT_EQ(T().GetSortDirection(), SortDirection::Ascending);
    EXPECT_EQ(Column(0), (Texts{"u1", "u2", "u3", "u4", "u5"})) << "the rows stay";
    EXPECT_EQ(Column(2), (Texts{"40", "5", "100", "7", "12"}));

    ClickTitle(2);
    EXPECT_EQ(T().SortColumn(), 2);
    EXPECT_EQ(Column(2), (Texts{"5", "7", "12", "40", "100"}));
}

INSTANTIATE_TEST_SUITE_P(Titles, SortGridGesture,
                         ::testing::Values(TitleGesture{"headerNotClickable", false},
                                           TitleGesture{"headerClickable", true}),
                         [](const auto& param) { return std::string(param.param.what); });
