#include "table/view/TReportGrid.h"
#include "table/TableFixtures.h"
#include "table/view/MarkupPainting.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace kolmaro;

namespace {

using kolmaro::testing::CellText;
using kolmaro::testing::kTitles;

void WriteRows(ReportTable& t, int users) {
    t.SetRowCount(users + 1);
    for (int r = 1; r <= users; ++r)
        for (int c = 0; c < 18; ++c)
            t.SetCell(c, r, CellText(c, r));
}

QString Text(const QVariant& v) {
    return v.toString();
}

// A grid on screen (offscreen platform) inside a window of its own.
class ShownGrid : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(700, 400);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new TReportGrid(&window);
        layout->addWidget(grid);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        WriteRows(grid->Table(), 10);
        QApplication::processEvents();
    }

    QPoint CellCenter(int modelRow, int modelCol) {
        return grid->visualRect(grid->model()->index(modelRow, modelCol)).center();
    }

    QWidget window;
    TReportGrid* grid = nullptr;
};

} // namespace

TEST(ReportGridFont, IsLiberationSansNarrowAtElevenPixels) {
    const QFont font = ReportGridFont();
    EXPECT_EQ(font.family(), "Liberation Sans Narrow");
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans Narrow") << "installed";
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_FALSE(font.bold());
}

TEST(ReportGridModel, ShowsTheStoreWithRowZeroAndColumnZeroAsHeaders) {
    TReportGrid grid;
    ReportTable& t = grid.Table();
    QAbstractItemModel* m = grid.model();
    t.SetCell(0, 1, "alice");
    t.SetCell(1, 1, "12");
    t.SetCell(17, 3, "\"Admins\"");
    EXPECT_EQ(m->rowCount(), 39);
    EXPECT_EQ(m->columnCount(), 17);
    EXPECT_EQ(Text(m->data(m->index(0, 0))), "12");
    EXPECT_EQ(Text(m->data(m->index(2, 16))), "\"Admins\"");
    EXPECT_EQ(Text(m->headerData(0, Qt::Horizontal)), "PWD Age");
    EXPECT_EQ(Text(m->headerData(16, Qt::Horizontal)), "Local Groups");
    EXPECT_EQ(Text(m->headerData(0, Qt::Vertical)), "alice");
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(0), 75) << "width 74 and its grid line";
    EXPECT_EQ(grid.verticalHeader()->sectionSize(0), 21);
    EXPECT_EQ(grid.verticalHeader()->sizeHint().width(), 65);
    EXPECT_EQ(grid.horizontalHeader()->sizeHint().height(), 21);

    t.ConcealColumn(1);
    EXPECT_EQ(m->columnCount(), 16);
    EXPECT_EQ(Text(m->headerData(0, Qt::Horizontal)), "Privilege");
    EXPECT_EQ(Text(m->headerData(15, Qt::Horizontal)), "Local Groups");
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(0), 68);

    t.SetRowCount(1); // no fixed row: row 0 becomes a model row
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_TRUE(grid.horizontalHeader()->isHidden());
    EXPECT_FALSE(grid.verticalHeader()->isHidden());
    EXPECT_EQ(Text(m->data(m->index(0, 0))), "Privilege");
    EXPECT_EQ(Text(m->headerData(0, Qt::Vertical)), "UserID");
}

TEST(ReportGridModel, HeaderRowAloneHasNoModelRows) {
    TReportGrid grid;
    grid.Table().SetDataRowCount(0);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_FALSE(grid.horizontalHeader()->isHidden());
    EXPECT_EQ(Text(grid.model()->headerData(0, Qt::Horizontal)), "PWD Age");
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    grid.Table().SetRowCount(4);
    EXPECT_EQ(grid.model()->rowCount(), 3);
}

TEST(ReportGridModel, ReportsCellWritesOncePerEventLoopTurn) {
    TReportGrid grid;
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy fixedColumn(&grid.Model(), &ReportGridModel::FixedColumnChanged);
    for (int r : {5, 6})
        for (int c = 0; c < 18; ++c)
            grid.Table().SetCell(c, r, "x");
    EXPECT_EQ(changed.count(), 0) << "gathered, not reported cell by cell";
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), grid.model()->index(4, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), grid.model()->index(5, 16));
    ASSERT_EQ(fixedColumn.count(), 1);
    EXPECT_EQ(fixedColumn[0][0].toInt(), 4);
    EXPECT_EQ(fixedColumn[0][1].toInt(), 5);
}

TEST(ReportGridWidths, FollowTheTableBothWays) {
    TReportGrid grid;
    ReportTable& t = grid.Table();
    t.SetColWidth(3, 150);
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), 151);
    grid.horizontalHeader()->resizeSection(4, 91); // as a drag of the border does
    EXPECT_EQ(t.ColWidth(5), 90);
    t.SetColWidth(0, 100);
    EXPECT_EQ(grid.verticalHeader()->sizeHint().width(), 101);
}

TEST(ReportGridHeights, FollowTheFittedRows) {
    TReportGrid grid;
    ReportTable& t = grid.Table();
    WriteRows(t, 1000);
    t.FitRowHeights(true, 9);
    const int h = QFontMetrics(grid.CellFont()).height();
    const int want = 9 + h + h / 4;
    EXPECT_EQ(t.RowHeight(0), want);
    EXPECT_EQ(grid.horizontalHeader()->sizeHint().height(), want + 1);
    for (int section : {0, 1, 500, 999})
        EXPECT_EQ(grid.verticalHeader()->sectionSize(section), want + 1) << section;
}

TEST(ReportGridFitting, ColumnsFitTheirTextAsItIsDrawn) {
    TReportGrid grid; // never shown, so the last column is not stretched
    ReportTable& t = grid.Table();
    const QFont font = grid.CellFont();
    const QFontMetrics fm(font);
    // The width Qt lays the text out in on one line, tabs expanded as the cell draws them.
    const auto drawn = [&](const std::string& text) {
        const QString s = QString::fromStdString(text);
        return s.contains('\t') ? fm.size(Qt::TextSingleLine | Qt::TextExpandTabs, s).width()
                                : fm.horizontalAdvance(s);
    };
    struct Case {
        int storedCol;
        std::vector<std::string> texts;
        int widest;
    };
    const Case cases[] = {
        {1, {"Guest", "Administrator", "x"}, drawn("Administrator")},
        {2, {"R&D", "&&&&&&"}, drawn("&&&&&&")}, // an ampersand is a character like any other
        {3, {"a\tb", "ab"}, drawn("a\tb")},      // tabs expand to their stops
        {4, {"M\u00fcller-L\u00fcdenscheidt", "Mxller"}, drawn("M\u00fcller-L\u00fcdenscheidt")},
        {5,
         {"<B>Domain Admins</B>"},
         markup::MeasureMarkup(markup::ParseMarkup("<B>Domain Admins</B>"), font).width()},
        {6, {}, 0},
    };
    t.EmptyAllCells(); // no titles: only the texts below are measured
    for (const Case& c : cases)
        for (size_t i = 0; i < c.texts.size(); ++i)
            t.SetCell(c.storedCol, static_cast<int>(i) + 1, c.texts[i]);
    t.FitColumnWidths(true, 4);
    for (const Case& c : cases)
        EXPECT_EQ(t.ColWidth(c.storedCol), c.widest + 8) << c.storedCol;
    EXPECT_GT(t.ColWidth(5), drawn("Domain Admins") + 8) << "bold text is wider";
}

TEST_F(ShownGrid, CopyKeysPutTheSelectedBlockOnTheClipboard) {
    ReportTable& t = grid->Table();
    t.ConcealColumn(3);
    QApplication::processEvents();
    // Click model cell (1, 1) and shift-click (2, 3): rows 2..3, shown columns 2..4.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCenter(2, 3));
    EXPECT_EQ(t.Selection(), (GridRect{2, 2, 4, 3}));
    const QString expected = "c2r2\tc4r2\tc5r2\r\nc2r3\tc4r3\tc5r3";

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool copies;
    };
    const Key keys[] = {
        {Qt::Key_C, Qt::ControlModifier, true},  {Qt::Key_Insert, Qt::ControlModifier, true},
        {Qt::Key_X, Qt::ControlModifier, true},  {Qt::Key_Delete, Qt::ShiftModifier, true},
        {Qt::Key_V, Qt::ControlModifier, false}, {Qt::Key_Insert, Qt::ShiftModifier, false},
        {Qt::Key_Insert, Qt::NoModifier, false}, {Qt::Key_Delete, Qt::NoModifier, false},
    };
    for (const Key& k : keys) {
        QGuiApplication::clipboard()->setText("before");
        QTest::keyClick(grid, k.key, k.mods);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), k.copies ? expected : "before")
            << k.key << " " << k.mods;
        EXPECT_EQ(t.Cell(2, 2), "c2r2") << "no key changes a cell";
        EXPECT_EQ(t.RowCount(), 11);
    }
}

TEST_F(ShownGrid, ShiftCtrlHomeAndEndExtendTheSelectionToTheCorners) {
    ReportTable& t = grid->Table();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(2, 2));
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    QTest::keyClick(grid, Qt::Key_End, both);
    EXPECT_EQ(t.Selection(), (GridRect{3, 3, 17, 10}));
    QTest::keyClick(grid, Qt::Key_Home, both);
    EXPECT_EQ(t.Selection(), (GridRect{1, 1, 3, 3}));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t.Selection(), (GridRect{17, 10, 17, 10})) << "without Shift the cell moves alone";
}

TEST_F(ShownGrid, ClickOnAFixedCellSelectsItsRow) {
    QHeaderView* v = grid->verticalHeader();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      QPoint(5, v->sectionViewportPosition(2) + 5));
    EXPECT_EQ(grid->Table().Selection(), (GridRect{1, 3, 17, 3}));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("c1r3\tc2r3\t"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith("\tc17r3"));
}

TEST_F(ShownGrid, TableSelectionShowsInTheView) {
    grid->Table().SetSelection(GridRect{3, 4, 5, 6}, 5, 6);
    QItemSelectionModel* s = grid->selectionModel();
    EXPECT_TRUE(s->isSelected(grid->model()->index(3, 2)));
    EXPECT_TRUE(s->isSelected(grid->model()->index(5, 4)));
    EXPECT_FALSE(s->isSelected(grid->model()->index(6, 4)));
    EXPECT_EQ(s->currentIndex(), grid->model()->index(5, 4));
}

TEST_F(ShownGrid, DraggedColumnsAndRowsMoveInTheTable) {
    ReportTable& t = grid->Table();
    QHeaderView* h = grid->horizontalHeader();
    const int width = t.ColWidth(2);
    h->moveSection(1, 4); // what the header does when the user drops a title elsewhere
    for (int i = 0; i < h->count(); ++i)
        ASSERT_EQ(h->visualIndex(i), i) << "the header shows section i at position i";
    EXPECT_EQ(t.Cell(5, 0), "Privilege");
    EXPECT_EQ(t.Cell(5, 1), "c2r1");
    EXPECT_EQ(t.ColWidth(5), width);
    EXPECT_EQ(Text(grid->model()->headerData(4, Qt::Horizontal)), "Privilege");

    QHeaderView* v = grid->verticalHeader();
    v->moveSection(0, 2);
    EXPECT_EQ(v->visualIndex(0), 0);
    EXPECT_EQ(t.Cell(0, 3), "c0r1");
    EXPECT_EQ(t.Cell(0, 1), "c0r2");
    EXPECT_EQ(Text(grid->model()->headerData(2, Qt::Vertical)), "c0r1");
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// Lets the posted changes and the repaints they ask for run.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST_F(ShownGrid, OnlyChangesOnScreenAreRepainted) {
    ReportTable& t = grid->Table();
    t.SetRowCount(500);
    Settle();
    PaintCounter cells(grid->viewport());
    PaintCounter fixedColumn(grid->verticalHeader()->viewport());
    PaintCounter headerRow(grid->horizontalHeader()->viewport());

    t.SetCell(0, 400, "far below");
    t.SetCell(5, 400, "far below");
    Settle();
    EXPECT_EQ(cells.count + fixedColumn.count + headerRow.count, 0);

    t.SetCell(0, 2, "on screen");
    Settle();
    EXPECT_GE(fixedColumn.count, 1);
    t.SetColumnHeaders({"UserID", "Password age"});
    Settle();
    EXPECT_GE(headerRow.count, 1);
}

TEST_F(ShownGrid, MarkupCellsDrawThroughTheRenderer) {
    ReportTable& t = grid->Table();
    t.SetCell(2, 1, "<B>bold</B> &amp; <IMG src=http://x>");
    t.SetCell(3, 1, "&lt;");
    EXPECT_GT(t.MeasureCellText(2, 1).width, t.MeasureCellText(3, 1).width);
    QApplication::processEvents();
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    const QImage image = grid->viewport()->grab(cell).toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 10);
}

namespace {

// The rightmost column of an image with dark (text) pixels; -1 when there is none.
int RightmostInk(const QImage& image) {
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                right = std::max(right, x);
    return right;
}

} // namespace

TEST_F(ShownGrid, CellsDrawInTheirColoursWithTheirTextAsWritten) {
    ReportTable& t = grid->Table();
    t.SetCell(3, 5, "&&&&&&");
    t.SetCell(4, 5, "a\tb");
    t.SetSelection(GridRect{2, 2, 3, 3}, 2, 2);
    Settle();
    const QPalette palette = grid->palette();
    const QColor navy(0, 0, 128);
    // A pixel near the bottom right corner of a cell, clear of its text and grid lines.
    const auto background = [](QWidget* w, const QRect& cell) {
        return QColor(w->grab(cell).toImage().pixel(cell.width() - 3, cell.height() - 3));
    };
    const auto cellRect = [&](int modelRow, int modelCol) {
        return grid->visualRect(grid->model()->index(modelRow, modelCol));
    };
    QHeaderView* h = grid->horizontalHeader();
    QHeaderView* v = grid->verticalHeader();
    const QRect titleCell(h->sectionViewportPosition(2), 0, h->sectionSize(2), h->height());
    const QRect fixedCell(0, v->sectionViewportPosition(1), v->width(), v->sectionSize(1));

    EXPECT_EQ(background(grid->viewport(), cellRect(1, 1)), navy) << "selected";
    EXPECT_EQ(background(grid->viewport(), cellRect(2, 2)), navy) << "selected";
    EXPECT_EQ(background(grid->viewport(), cellRect(4, 2)), palette.color(QPalette::Base));
    EXPECT_EQ(background(h->viewport(), titleCell), palette.color(QPalette::Button));
    EXPECT_EQ(background(v->viewport(), fixedCell), palette.color(QPalette::Button))
        << "the fixed cell of a selected row is not highlighted";
    const QImage selected = grid->viewport()->grab(cellRect(1, 1)).toImage();
    bool whiteText = false;
    for (int y = 0; y < selected.height(); ++y)
        for (int x = 0; x < selected.width(); ++x)
            whiteText |= qGray(selected.pixel(x, y)) > 200;
    EXPECT_TRUE(whiteText);

    // Texts start 2 pixels in; "&" is no accelerator prefix and tabs expand to their stops.
    const QFontMetrics fm(grid->CellFont());
    const int ampersands = RightmostInk(grid->viewport()->grab(cellRect(4, 2)).toImage());
    EXPECT_NEAR(ampersands, 2 + fm.horizontalAdvance("&&&&&&"), 3);
    const int tabbed = RightmostInk(grid->viewport()->grab(cellRect(4, 3)).toImage());
    EXPECT_NEAR(tabbed, 2 + fm.size(Qt::TextExpandTabs, "a\tb").width(), 3);
    EXPECT_GT(tabbed, 2 + fm.horizontalAdvance("a b") + 10);
}

namespace {

// The lowest row of an image with dark (text) pixels; -1 when there is none.
int LowestInk(const QImage& image) {
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                bottom = std::max(bottom, y);
    return bottom;
}

} // namespace

TEST_F(ShownGrid, PlainCellsDrawOnOneLineAndMarkupFollowsItsRenderer) {
    ReportTable& t = grid->Table();
    struct Case {
        int row; // 0 is the header row
        const char* text;
        const char* oneLine; // as drawn on one line; null for markup with its own lines
    };
    const Case cases[] = {
        {2, "first\r\nsecond", "first  second"},
        {3, "first\rsecond", "first second"},
        {4, "first\nsecond", "first second"},
        {0, "User\rName", "User Name"}, // a title with a line break
        {5, "<B>first</B><BR>second", nullptr},
    };
    for (const Case& c : cases) {
        t.SetCell(2, c.row, c.text);
        t.SetRowHeight(c.row, 40); // room for a second line, were one drawn
    }
    t.SetColWidth(2, 150);
    Settle();
    const QFontMetrics fm(grid->CellFont());
    QHeaderView* h = grid->horizontalHeader();
    for (const Case& c : cases) {
        const QImage image = c.row == 0
                                 ? h->viewport()
                                       ->grab(QRect(h->sectionViewportPosition(1), 0,
                                                    h->sectionSize(1) - 1, h->height() - 1))
                                       .toImage()
                                 : grid->viewport()
                                       ->grab(grid->visualRect(grid->model()->index(c.row - 1, 1))
                                                  .adjusted(0, 0, -1, -1))
                                       .toImage();
        const int lineBottom = 2 + fm.height();
        if (c.oneLine == nullptr) {
            EXPECT_GT(LowestInk(image), lineBottom) << "the renderer breaks the line";
            continue;
        }
        EXPECT_GE(LowestInk(image), 0) << c.row;
        EXPECT_LE(LowestInk(image), lineBottom) << c.row << ": nothing below the first line";
        const int width = fm.horizontalAdvance(QString::fromLatin1(c.oneLine));
        EXPECT_NEAR(RightmostInk(image), 2 + width, 3) << c.row << ": both words on the line";
        EXPECT_EQ(t.MeasureCellText(2, c.row).width, width) << c.row << ": measured as drawn";
        EXPECT_EQ(t.MeasureCellText(2, c.row).height, fm.height()) << c.row;
    }
}

TEST(ReportGridOwnerWindow, ResizeRunsTheWindowsHandlerThenStretches) {
    ReportTableSettings settings;
    settings.colCount = 3;
    settings.colWidths = {50, 60, 70};
    settings.stretchLastColumn = true;
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new TReportGrid(&window, settings);
    layout->addWidget(grid);
    int calls = 0;
    grid->SetOwnerResizeHandler([&] {
        ++calls;
        throw std::runtime_error("the window's handler fails");
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.resize(420, 200);
    QApplication::processEvents();
    EXPECT_GE(calls, 1);
    const ReportTable& t = grid->Table();
    ASSERT_GT(t.ClientWidth(), 0);
    EXPECT_EQ(t.ColWidth(2), t.ClientWidth() - 51 - 61 - 1);
    EXPECT_EQ(grid->horizontalHeader()->length() + grid->verticalHeader()->width(), t.ClientWidth())
        << "the columns end at the client area's edge";

    delete grid; // the window's resizes no longer reach it
    const int before = calls;
    window.resize(500, 200);
    QApplication::processEvents();
    EXPECT_EQ(calls, before);
}
