#include "table/ReportTable.h"
#include "table/TableFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace kolmaro;

namespace {

// Plain text is 5 pixels a character in the normal font and 6 in the fixed one, so a test can
// tell which font measured what; markup measures as the number given for it.
class FakeMeasurer final : public TextMeasurer {
public:
    TextSize PlainText(std::string_view text, FontRole font) override {
        const int perChar = font == FontRole::Fixed ? 6 : 5;
        return TextSize{static_cast<int>(text.size()) * perChar, gh};
    }
    TextSize MarkupText(std::string_view text, FontRole) override {
        auto it = markupWidths.find(std::string(text));
        return TextSize{it == markupWidths.end() ? 0 : it->second, gh};
    }
    int TextHeightGh(FontRole) override { return gh; }

    int gh = 13;
    std::map<std::string, int> markupWidths;
};

using kolmaro::testing::CellText;
using kolmaro::testing::kTitles;

// What a report run does with the table: empty it, write titles and one row per user.
void WriteReport(ReportTable& t, int users) {
    t.EmptyAllCells();
    t.SetColumnHeaders(kTitles);
    t.SetRowCount(users + 1);
    for (int r = 1; r <= users; ++r)
        for (int c = 0; c < 18; ++c)
            t.SetCell(c, r, CellText(c, r));
}

std::vector<int> Widths(const ReportTable& t) {
    std::vector<int> w;
    for (int d = 0; d < t.ColCount(); ++d)
        w.push_back(t.ColWidth(d));
    return w;
}

std::vector<std::string> ShownRow(const ReportTable& t, int row) {
    std::vector<std::string> texts;
    for (int d = 0; d < t.ColCount(); ++d)
        texts.push_back(t.Cell(t.StoredColumnOf(d), row));
    return texts;
}

const std::vector<int> kStartWidths{64, 74, 67, 100, 71, 71, 75, 75,  103,
                                    80, 79, 88, 75,  87, 52, 66, 108, 94};

} // namespace

TEST(ReportTableCreation, TakesTheMainWindowSettings) {
    ReportTable t;
    EXPECT_EQ(t.ColCount(), 18);
    EXPECT_EQ(t.RowCount(), 40);
    EXPECT_EQ(t.FixedRows(), 1);
    EXPECT_EQ(t.FixedCols(), 1);
    EXPECT_EQ(t.ConcealedCount(), 0);
    EXPECT_EQ(Widths(t), kStartWidths);
    for (int r = 0; r < 40; ++r)
        EXPECT_EQ(t.RowHeight(r), 20) << r;
    EXPECT_EQ(t.RowHeights().Runs().size(), 1u); // one entry for all rows
    EXPECT_TRUE(t.StretchEnabled());
    EXPECT_EQ(t.SortColumn(), 0);
    EXPECT_EQ(t.GetSortDirection(), SortDirection::Ascending);
    EXPECT_EQ(t.Selection(), (GridRect{1, 1, 1, 1}));
    // Row 0 shows the titles before any report; nothing else is written.
    EXPECT_EQ(t.ColumnHeaders(), kTitles);
    EXPECT_EQ(ShownRow(t, 0), kTitles);
    EXPECT_EQ(t.Cell(0, 1), "");
}

TEST(ReportTableCells, AreSparseAndSurviveFewerColumns) {
    ReportTable t;
    EXPECT_EQ(t.Cell(3, 7), "");
    EXPECT_EQ(t.Cell(500, 7), "");
    EXPECT_EQ(t.Cell(-1, -1), "");
    t.SetCell(20, 5, "beyond"); // past ColCount
    t.SetCell(-1, 5, "ignored");
    EXPECT_EQ(t.Cell(20, 5), "beyond");

    t.SetCell(10, 3, "ten");
    t.SetColCount(5);
    EXPECT_EQ(t.Cell(10, 3), "ten");
    t.SetColCount(18);
    EXPECT_EQ(t.Cell(10, 3), "ten");
}

TEST(ReportTableCells, RowsTakenAwayComeBackEmpty) {
    ReportTable t;
    t.SetCell(2, 30, "old");
    t.SetRowCount(10);
    t.SetRowCount(40);
    EXPECT_EQ(t.Cell(2, 30), "");
    EXPECT_EQ(t.RowHeight(30), 20);
}

TEST(ReportTableCounts, AtOrBelowTheFixedCountLowerIt) {
    ReportTable t;
    t.SetRowCount(1);
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.FixedRows(), 0);
    t.SetRowCount(40);
    EXPECT_EQ(t.FixedRows(), 0) << "nothing raises FixedRows again";

    t.SetColCount(0); // counts as 1
    EXPECT_EQ(t.ColCount(), 1);
    EXPECT_EQ(t.FixedCols(), 0);
    t.SetRowCount(-5);
    EXPECT_EQ(t.RowCount(), 1);
}

TEST(ReportTableCounts, DataRowCountKeepsTheHeaderRow) {
    ReportTable t;
    t.SetDataRowCount(5);
    EXPECT_EQ(t.RowCount(), 6);
    t.SetDataRowCount(0); // a report that displayed nobody
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.FixedRows(), 1);
    EXPECT_EQ(t.Cell(0, 0), "UserID");
    t.EmptyAllCells();
    t.SetColumnHeaders({"Again"});
    EXPECT_EQ(t.Cell(0, 0), "Again") << "later reports still write their titles";
    t.SetRowCount(3);
    EXPECT_EQ(t.FixedRows(), 1);
    EXPECT_EQ(t.Selection(), (GridRect{1, 1, 1, 1}));
    t.SetDataRowCount(0);
    t.SetRowCount(1); // the ordinary rule still applies
    EXPECT_EQ(t.FixedRows(), 0);
}

TEST(ReportTableHeaders, AreWrittenIntoRowZeroByStoredColumn) {
    ReportTable t;
    t.SetCell(5, 0, "stale");
    t.SetColumnHeaders({"User\\nName", "Age", "a\\\\nb"});
    EXPECT_EQ(t.Cell(0, 0), "User\rName");
    EXPECT_EQ(t.Cell(1, 0), "Age");
    EXPECT_EQ(t.Cell(2, 0), "a\\\rb");
    EXPECT_EQ(t.Cell(5, 0), "") << "row 0 of columns without a header is emptied";
    EXPECT_EQ(t.ColumnHeaders()[0], "User\\nName") << "the list keeps the text as given";
}

TEST(ReportTableHeaders, BeyondTheStoredColumnsStayInTheListOnly) {
    ReportTable t;
    std::vector<std::string> headers = kTitles;
    headers.push_back("Extra 18");
    headers.push_back("Extra 19");
    t.SetColumnHeaders(headers);
    EXPECT_EQ(t.ColumnHeaders().size(), 20u);
    EXPECT_EQ(t.Cell(17, 0), "Local Groups");
    EXPECT_EQ(t.Cell(18, 0), "");
    EXPECT_EQ(t.Cell(19, 0), "");
}

TEST(ReportTableHeaders, WriteNothingWithoutAFixedRow) {
    ReportTable t;
    t.SetRowCount(1); // no fixed row any more
    t.EmptyAllCells();
    t.SetColumnHeaders({"A", "B"});
    EXPECT_EQ(t.ColumnHeaders(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(t.Cell(0, 0), "");
    EXPECT_EQ(t.Cell(1, 0), "");
}

TEST(ReportTableEmpty, EmptiesEveryCellInUseAndNothingElse) {
    ReportTable t;
    WriteReport(t, 5);
    t.ConcealColumn(4);
    t.SetCell(30, 2, "outside the stored columns in use");
    t.SetColWidth(2, 140);
    t.SetCurrentCell(3, 4);
    const std::vector<int> widths = Widths(t);

    t.EmptyAllCells();

    for (int r = 0; r < t.RowCount(); ++r)
        for (int c = 0; c < 18; ++c)
            EXPECT_EQ(t.Cell(c, r), "") << c << "," << r;
    EXPECT_EQ(t.Cell(30, 2), "outside the stored columns in use");
    EXPECT_EQ(t.RowCount(), 6);
    EXPECT_EQ(t.ColCount(), 17);
    EXPECT_TRUE(t.IsColumnConcealed(4));
    EXPECT_EQ(Widths(t), widths);
    EXPECT_EQ(t.Selection(), (GridRect{3, 4, 3, 4}));
    EXPECT_EQ(t.ColumnHeaders(), kTitles);
}

TEST(ReportTableEmpty, RangeEmptiesOnlyItsBlock) {
    ReportTable t;
    WriteReport(t, 4);
    t.EmptyCellRange(2, 2, 3, 3);
    EXPECT_EQ(t.Cell(2, 2), "");
    EXPECT_EQ(t.Cell(3, 3), "");
    EXPECT_EQ(t.Cell(1, 2), "c1r2");
    EXPECT_EQ(t.Cell(4, 3), "c4r3");
    EXPECT_EQ(t.Cell(2, 4), "c2r4");
}

TEST(ReportTableHiding, HiddenColumnKeepsItsCellsAndWidth) {
    ReportTable t;
    t.ConcealColumn(1);
    WriteReport(t, 3);

    // The header row shows the other 17 titles, each over its own column's data.
    std::vector<std::string> expected = kTitles;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(ShownRow(t, 0), expected);
    EXPECT_EQ(t.ColCount(), 17);
    EXPECT_EQ(t.Cell(t.StoredColumnOf(16), 0), "Local Groups");
    EXPECT_EQ(t.Cell(t.StoredColumnOf(16), 2), "c17r2");
    EXPECT_EQ(t.Cell(t.StoredColumnOf(1), 2), "c2r2");
    std::vector<int> widths = kStartWidths;
    widths.erase(widths.begin() + 1);
    EXPECT_EQ(Widths(t), widths);

    t.RevealColumn(1);
    EXPECT_EQ(t.ColCount(), 18);
    EXPECT_EQ(t.Cell(t.StoredColumnOf(1), 0), "PWD Age");
    EXPECT_EQ(t.Cell(t.StoredColumnOf(1), 3), "c1r3") << "cells written while hidden";
    EXPECT_EQ(Widths(t), kStartWidths);
}

TEST(ReportTableHiding, LastColumnComesBackLastWithItsWidth) {
    ReportTable t;
    t.SetColWidth(17, 123);
    t.ConcealColumn(17);
    EXPECT_EQ(t.ConcealedWidth(17), 123);
    t.SetColWidth(16, 77); // the widths of the shown columns change meanwhile
    t.RevealColumn(17);
    EXPECT_EQ(t.StoredColumnOf(17), 17);
    EXPECT_EQ(t.ColWidth(17), 123);
    EXPECT_EQ(t.ColWidth(16), 77);
}

TEST(ReportTableHiding, SeveralColumnsHiddenAndRevealedInAnyOrder) {
    ReportTable t;
    for (int s : {3, 1, 17, 9})
        t.ConcealColumn(s);
    EXPECT_EQ(t.ColCount(), 14);
    EXPECT_EQ(t.ConcealedCount(), 4);
    for (int s : {9, 3, 17, 1})
        t.RevealColumn(s);
    EXPECT_EQ(Widths(t), kStartWidths);
    EXPECT_EQ(ShownRow(t, 0), kTitles);
}

TEST(ReportTableHiding, IgnoredRequestsChangeNothing) {
    ReportTable t;
    t.ConcealColumn(2);
    const auto state = [&] {
        return std::make_tuple(t.ColCount(), t.ConcealedCount(), Widths(t), ShownRow(t, 0));
    };
    const auto before = state();
    t.ConcealColumn(2);   // already hidden
    t.RevealColumn(5);    // shown
    t.ConcealColumn(18);  // not in use (0 .. ColCount + ConcealedCount - 1 is 0 .. 17)
    t.ConcealColumn(256); // cannot be hidden
    t.RevealColumn(300);
    t.ConcealColumn(-1);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(t.IsColumnConcealed(300));

    ReportTableSettings small;
    small.colCount = 2;
    small.rowCount = 3;
    ReportTable two(small);
    two.ConcealColumn(0);
    EXPECT_EQ(two.ColCount(), 1);
    EXPECT_EQ(two.FixedCols(), 0) << "one column left cannot stay fixed";
    two.ConcealColumn(1); // only one column shown
    EXPECT_EQ(two.ColCount(), 1);
    EXPECT_FALSE(two.IsColumnConcealed(1));
}

TEST(ReportTableHiding, MapsShownAndStoredColumns) {
    ReportTable t;
    for (int d = 0; d < 300; d += 7) {
        EXPECT_EQ(t.StoredColumnOf(d), d) << "identity with nothing hidden";
        EXPECT_EQ(t.ShownColumnOf(d), d);
    }
    t.ConcealColumn(1);
    t.ConcealColumn(5);
    const std::vector<std::pair<int, int>> shownToStored{{0, 0},   {1, 2},     {2, 3},     {3, 4},
                                                         {4, 6},   {15, 17},   {253, 255}, {254, 0},
                                                         {255, 0}, {256, 256}, {400, 400}};
    for (auto [d, s] : shownToStored)
        EXPECT_EQ(t.StoredColumnOf(d), s) << "shown " << d;
    const std::vector<std::pair<int, int>> storedToShown{
        {0, 0}, {1, 1}, {2, 1}, {4, 3}, {5, 4}, {6, 4}, {17, 15}, {256, 254}, {400, 398}};
    for (auto [s, d] : storedToShown)
        EXPECT_EQ(t.ShownColumnOf(s), d) << "stored " << s;
}

TEST(ReportTableKinds, FollowTheTextAlone) {
    struct Case {
        const char* text;
        CellKind kind;
    };
    const Case cases[] = {
        {"", CellKind::Plain},
        {"<", CellKind::Plain},
        {"=", CellKind::Plain}, // one character is always plain
        {"=1+1", CellKind::Formula},
        {"{\\rtf1 x}", CellKind::RichText},
        {"{x}", CellKind::Plain},
        {"a<B", CellKind::Markup},
        {"<Internal>", CellKind::Markup}, // "<I"
        {"x</y", CellKind::Markup},
        {"a<b>b</b>", CellKind::Markup}, // "</" is enough
        {"<b>bold", CellKind::Plain},    // lower case is plain
        {"<i>", CellKind::Plain},
        {"=<B>", CellKind::Formula}, // formula first
        {"{\\<B>", CellKind::RichText},
    };
    ReportTable t;
    for (const Case& c : cases)
        EXPECT_EQ(t.CellTextKindOf(c.text), c.kind) << c.text;
    EXPECT_EQ(CellTextKind("<B>x</B>", false), CellKind::Plain) << "markup off";
}

class ReportTableFitting : public ::testing::Test {
protected:
    void SetUp() override { t.SetMeasurer(&m); }
    FakeMeasurer m;
    ReportTable t;
};

TEST_F(ReportTableFitting, ColumnsEndEightPixelsWiderThanTheirWidestText) {
    t.EmptyAllCells();
    t.SetColumnHeaders({"UserID", "Age"});
    t.SetCell(1, 5, std::string(10, 'x')); // 50 pixels in the normal font
    t.SetCell(0, 3, "abc");                // fixed column: 18 in the fixed font
    t.ConcealColumn(4);
    const int hiddenWidth = t.ConcealedWidth(4);
    t.FitColumnWidths(true, 4);
    EXPECT_EQ(t.ColWidth(1), 58);
    EXPECT_EQ(t.ColWidth(0), 6 * 6 + 8) << "the header \"UserID\" in the fixed font is widest";
    EXPECT_EQ(t.ColWidth(2), 8) << "a column of empty cells";
    EXPECT_EQ(t.ColWidth(16), 8);
    EXPECT_EQ(t.ConcealedWidth(4), hiddenWidth) << "hidden columns are not fitted";
}

TEST_F(ReportTableFitting, HeaderCellsAreMeasuredInTheFixedFont) {
    t.EmptyAllCells();
    t.SetCell(3, 0, "abcd"); // header: 4 x 6
    t.SetCell(3, 2, "abcd"); // normal: 4 x 5
    t.FitColumnWidth(3, false);
    EXPECT_EQ(t.ColWidth(3), 28);
}

TEST_F(ReportTableFitting, WithoutFixedColumnsAndOnlyGrow) {
    t.EmptyAllCells();
    t.SetCell(0, 4, std::string(20, 'x'));
    t.SetCell(2, 4, std::string(4, 'x'));
    t.FitColumnWidths(false, 10);
    EXPECT_EQ(t.ColWidth(0), 64) << "fixed column left alone";
    EXPECT_EQ(t.ColWidth(2), 34);

    t.SetColWidth(2, 100);
    t.FitColumnWidth(2, true);
    EXPECT_EQ(t.ColWidth(2), 100) << "onlyGrow never narrows";
    t.SetColWidth(2, 10);
    t.FitColumnWidth(2, true);
    EXPECT_EQ(t.ColWidth(2), 24);
}

TEST_F(ReportTableFitting, MarkupAndRichTextMeasureAsTheyShow) {
    t.EmptyAllCells();
    m.markupWidths["<B>bold</B>"] = 70;
    t.SetCell(2, 3, "<B>bold</B>");
    t.SetCell(3, 3, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 abc\\par}");
    t.FitColumnWidth(2, false);
    t.FitColumnWidth(3, false);
    EXPECT_EQ(t.ColWidth(2), 74);
    EXPECT_EQ(t.ColWidth(3), 4 * 5 + 4) << "\"abc\" and the paragraph break";
    EXPECT_EQ(t.MeasureCellText(3, 3).height, 13);
}

TEST_F(ReportTableFitting, RowHeightsFollowTheTextHeight) {
    t.FitRowHeights(true, 4);
    for (int r = 0; r < t.RowCount(); ++r)
        EXPECT_EQ(t.RowHeight(r), 20) << r;

    m.gh = 16; // 16 + 4 + 2
    t.FitRowHeights(false, 2);
    EXPECT_EQ(t.RowHeight(0), 20) << "fixed row left alone";
    EXPECT_EQ(t.RowHeight(1), 22);
    EXPECT_EQ(t.RowHeight(39), 22);
}

TEST(ReportTableMultiLine, CellsSplitAtCarriageReturns) {
    FakeMeasurer m;
    ReportTableSettings s;
    s.multiLineCells = true;
    ReportTable t(s);
    t.SetMeasurer(&m);
    t.SetCell(1, 2, "ab\r\nabcd\rx");
    EXPECT_EQ(t.MeasureCellText(1, 2).width, 20);
    EXPECT_EQ(t.MeasureCellText(1, 2).height, 39);
    t.FitRowHeights(true, 4);
    EXPECT_EQ(t.RowHeight(2), 4 + 3 * 16);
    EXPECT_EQ(t.RowHeight(1), 20);
}

TEST(ReportTableFittingWithoutMeasurer, ChangesNothing) {
    ReportTable t;
    t.SetCell(1, 1, "text");
    t.FitColumnWidths(true, 4);
    t.FitRowHeights(true, 4);
    EXPECT_EQ(Widths(t), kStartWidths);
    EXPECT_EQ(t.RowHeight(1), 20);
}

struct StretchCase {
    std::vector<int> widths;
    int clientWidth;
    int expectedLast;
};

class ReportTableStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(ReportTableStretch, LastColumnEndsAtTheClientEdge) {
    const StretchCase& c = GetParam();
    ReportTableSettings s;
    s.colCount = static_cast<int>(c.widths.size());
    s.colWidths = c.widths;
    s.stretchLastColumn = true;
    ReportTable t(s);
    t.SetClientWidth(c.clientWidth);
    EXPECT_EQ(t.ColWidth(t.ColCount() - 1), c.expectedLast);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportTableStretch,
                         ::testing::Values(
                             // 50+1 + 60+1 = 112 < 300: widened to 300 - 112 - 1
                             StretchCase{{50, 60, 20}, 300, 187},
                             // narrowed below its width
                             StretchCase{{50, 60, 400}, 300, 187},
                             // the others already fill the client area: unchanged
                             StretchCase{{150, 150, 30}, 300, 30},
                             StretchCase{{148, 150, 30}, 300, 30},
                             // one pixel short of the client width: the last column ends up 0 wide
                             StretchCase{{147, 150, 30}, 300, 0},
                             // a single column takes the full client width
                             StretchCase{{40}, 250, 250}));

TEST(ReportTableStretchRuns, AfterWidthAndCountChangesOnlyWhenOn) {
    ReportTableSettings s;
    s.colCount = 3;
    s.colWidths = {50, 60, 70};
    ReportTable t(s);
    t.SetClientWidth(300);
    EXPECT_EQ(t.ColWidth(2), 70) << "stretch off";
    t.SetStretchEnabled(true);
    EXPECT_EQ(t.ColWidth(2), 187);
    t.SetColWidth(0, 10);
    EXPECT_EQ(t.ColWidth(2), 227);
    t.SetColWidth(2, 5); // the last column itself is stretched back
    EXPECT_EQ(t.ColWidth(2), 227);
    t.SetColCount(4);
    EXPECT_EQ(t.ColWidth(2), 227);
    EXPECT_EQ(t.ColWidth(3), 64) << "the other columns already fill the client area";
}

TEST(ReportTableClipboard, TextOfABlockThroughHiddenColumns) {
    ReportTable t;
    WriteReport(t, 4);
    t.ConcealColumn(3);
    // Shown 2..4 are stored 2, 4, 5.
    EXPECT_EQ(t.ClipboardText(GridRect{2, 1, 4, 2}), "c2r1\tc4r1\tc5r1\r\nc2r2\tc4r2\tc5r2");
    EXPECT_EQ(t.ClipboardText(GridRect{4, 2, 2, 1}), "c2r1\tc4r1\tc5r1\r\nc2r2\tc4r2\tc5r2");
    EXPECT_EQ(t.ClipboardText(GridRect{1, 3, 1, 3}), "c1r3");
    t.SetCell(5, 1, "");
    t.SetCell(2, 2, "<B>as is</B>");
    EXPECT_EQ(t.ClipboardText(GridRect{2, 1, 4, 2}), "c2r1\tc4r1\t\r\n<B>as is</B>\tc4r2\tc5r2");
}

TEST(ReportTableSelection, StaysWithinTheNormalCells) {
    ReportTable t;
    t.SetSelection(GridRect{5, 8, 2, 3}, 4, 6);
    EXPECT_EQ(t.Selection(), (GridRect{2, 3, 5, 8}));
    EXPECT_EQ(t.CurrentCol(), 4);
    EXPECT_EQ(t.CurrentRow(), 6);
    t.SetSelection(GridRect{0, 0, 30, 100}, 9, 9);
    EXPECT_EQ(t.Selection(), (GridRect{1, 1, 17, 39}));
    t.SetSelection(GridRect{2, 2, 3, 3}, 10, 10);
    EXPECT_EQ(t.CurrentCol(), 2) << "a current cell outside moves to the top left corner";
    t.SetRowCount(5);
    EXPECT_EQ(t.Selection(), (GridRect{2, 2, 3, 3}));
    t.SetSelection(GridRect{2, 2, 3, 4}, 2, 4);
    t.SetRowCount(3);
    EXPECT_EQ(t.Selection(), (GridRect{2, 2, 3, 2}));
    EXPECT_EQ(t.CurrentRow(), 2);
}

TEST(ReportTableMoving, ColumnMovesWithItsCellsWidthAndSortColumn) {
    ReportTable t;
    WriteReport(t, 2);
    t.SetSortColumn(2);
    t.MoveColumn(2, 5);
    EXPECT_EQ(ShownRow(t, 0)[5], "Privilege");
    EXPECT_EQ(ShownRow(t, 0)[2], "HomeDirDrive");
    EXPECT_EQ(t.Cell(5, 1), "c2r1");
    EXPECT_EQ(t.Cell(2, 1), "c3r1");
    EXPECT_EQ(t.ColWidth(5), 67);
    EXPECT_EQ(t.ColWidth(2), 100);
    EXPECT_EQ(t.SortColumn(), 5);

    t.MoveColumn(8, 1); // any other column leaves the sort column where it is
    EXPECT_EQ(t.SortColumn(), 5);
    EXPECT_EQ(t.Cell(1, 2), "c8r2");
    EXPECT_EQ(t.Cell(2, 2), "c1r2");
    EXPECT_EQ(t.Cell(9, 2), "c9r2");
}

TEST(ReportTableMoving, HiddenColumnsBetweenKeepTheirCells) {
    ReportTable t;
    WriteReport(t, 2);
    t.ConcealColumn(3);
    t.SetSortColumn(2);
    // Shown 1..4 are stored 1, 2, 4, 5; moving shown 1 to 4 passes hidden stored column 3.
    t.MoveColumn(1, 4);
    EXPECT_EQ(t.Cell(3, 1), "c3r1");
    EXPECT_EQ(t.Cell(3, 0), "HomeDirDrive");
    EXPECT_EQ((std::vector<std::string>{t.Cell(1, 1), t.Cell(2, 1), t.Cell(4, 1), t.Cell(5, 1)}),
              (std::vector<std::string>{"c2r1", "c4r1", "c5r1", "c1r1"}));
    EXPECT_EQ(t.SortColumn(), 2) << "not the moved column";
    t.MoveColumn(2, 3); // shown 2 is stored 2, the sort column; shown 3 is stored 4
    EXPECT_EQ(t.SortColumn(), 4);
    EXPECT_EQ(t.Cell(4, 1), "c4r1");
    EXPECT_EQ(t.Cell(2, 1), "c5r1");
}

TEST(ReportTableMoving, RowsCarryAllStoredColumnsAndHeights) {
    ReportTable t;
    WriteReport(t, 4);
    t.ConcealColumn(6);
    t.SetCell(25, 2, "far"); // beyond the columns in use
    t.SetRowHeight(2, 33);
    t.SwapRows(2, 4);
    EXPECT_EQ(t.Cell(6, 4), "c6r2") << "hidden column travels";
    EXPECT_EQ(t.Cell(6, 2), "c6r4");
    EXPECT_EQ(t.Cell(25, 4), "far");
    EXPECT_EQ(t.RowHeight(4), 33);
    EXPECT_EQ(t.RowHeight(2), 20);

    t.MoveRow(1, 3); // rows 1..4 held r1, r4, r3, r2
    EXPECT_EQ(t.Cell(0, 1), "c0r4");
    EXPECT_EQ(t.Cell(0, 2), "c0r3");
    EXPECT_EQ(t.Cell(0, 3), "c0r1");
    EXPECT_EQ(t.Cell(6, 3), "c6r1");
    EXPECT_EQ(t.RowHeight(3), 20);
    EXPECT_EQ(t.RowHeight(2), 20);
    EXPECT_EQ(t.RowHeight(1), 20);
    EXPECT_EQ(t.RowHeight(4), 33);
    t.MoveRow(4, 1);
    EXPECT_EQ(t.RowHeight(1), 33);
    EXPECT_EQ(t.Cell(25, 1), "far");
}

namespace {

// Writes down what a table tells its listener.
class RecordingListener final : public ReportTableListener {
public:
    explicit RecordingListener(const ReportTable& t) : t_(t) {}
    void CellsChanged(int first, int last) override { Add("cells", first, last); }
    void RowCountAboutToChange(int o, int n) override { Add("rows?", o, n, t_.RowCount()); }
    void RowCountChanged(int o, int n) override { Add("rows", o, n, t_.RowCount()); }
    void ColCountAboutToChange(int o, int n) override { Add("cols?", o, n, t_.ColCount()); }
    void ColCountChanged(int o, int n) override { Add("cols", o, n, t_.ColCount()); }
    void FixedAboutToChange() override { Add("fixed?", t_.FixedRows(), t_.FixedCols()); }
    void FixedChanged() override { Add("fixed", t_.FixedRows(), t_.FixedCols()); }
    void ColWidthsChanged() override { Add("widths"); }
    void RowHeightsChanged(int first, int last) override { Add("heights", first, last); }
    void SelectionChanged() override { Add("selection"); }
    void SortChanged() override { Add("sort"); }

    std::vector<std::string> log;

private:
    template <class... Args> void Add(const std::string& what, Args... args) {
        std::string entry = what;
        ((entry += ' ', entry += std::to_string(args)), ...);
        log.push_back(entry);
    }
    const ReportTable& t_;
};

} // namespace

TEST(ReportTableListening, StructureChangesAreAnnouncedBeforeAndAfter) {
    ReportTable t;
    RecordingListener l(t);
    t.SetListener(&l);
    t.SetCell(2, 7, "x");
    t.SetCell(2, 7, "x"); // unchanged: no news
    t.SetRowCount(50);
    t.ConcealColumn(3);
    t.SetRowCount(1);
    const std::vector<std::string> expected{"cells 7 7",     "rows? 40 50 40", "rows 40 50 50",
                                            "heights 40 49", "cols? 18 17 18", "cols 18 17 17",
                                            "cells 0 49",    "widths",         "fixed? 1 1",
                                            "fixed 0 1",     "selection"};
    EXPECT_EQ(l.log, expected);
}

TEST(RowHeightList, AgreesWithAPlainListUnderRandomEdits) {
    std::mt19937 random(12345);
    RowHeightList list;
    std::vector<int> plain;
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int step = 0; step < 4000; ++step) {
        const int n = static_cast<int>(plain.size());
        switch (pick(5)) {
        case 0: {
            const int count = pick(60);
            const int h = 18 + pick(3);
            list.Resize(count, h);
            plain.resize(static_cast<size_t>(count), h);
            break;
        }
        case 1:
            if (n > 0) {
                const int a = pick(n), b = pick(n), h = 18 + pick(3);
                list.Set(std::min(a, b), std::max(a, b), h);
                std::fill(plain.begin() + std::min(a, b), plain.begin() + std::max(a, b) + 1, h);
            }
            break;
        case 2:
            if (n > 0) {
                const int from = pick(n), to = pick(n);
                list.Move(from, to);
                const int h = plain[static_cast<size_t>(from)];
                plain.erase(plain.begin() + from);
                plain.insert(plain.begin() + to, h);
            }
            break;
        default:
            if (n > 0) {
                const int a = pick(n), b = pick(n);
                list.Swap(a, b);
                std::swap(plain[static_cast<size_t>(a)], plain[static_cast<size_t>(b)]);
            }
            break;
        }
        ASSERT_EQ(list.Count(), static_cast<int>(plain.size())) << "step " << step;
        for (int r = 0; r < list.Count(); ++r)
            ASSERT_EQ(list.Get(r), plain[static_cast<size_t>(r)])
                << "step " << step << " row " << r;
        for (size_t i = 1; i < list.Runs().size(); ++i)
            ASSERT_NE(list.Runs()[i].height, list.Runs()[i - 1].height) << "runs not merged";
    }
}
