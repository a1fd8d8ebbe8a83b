#pragma once
#include "table/CellText.h"
#include "table/RowHeightList.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaro {

// Which of the table's two fonts a text is measured in.
enum class FontRole { Normal, Fixed };

struct TextSize {
    int width = 0;
    int height = 0;
};

// Text measurement in the table's fonts; the view supplies one backed by the real fonts, tests a
// fake with exact numbers.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Size of `text` drawn on one line, tabs expanded.
    virtual TextSize PlainText(std::string_view text, FontRole font) = 0;
    // Size of `text` laid out by the markup renderer with no width limit.
    virtual TextSize MarkupText(std::string_view text, FontRole font) = 0;
    // Height of the text "gh", the unit of row heights.
    virtual int TextHeightGh(FontRole font) = 0;
};

// A block of cells: shown columns left .. right, rows top .. bottom, all inclusive.
struct GridRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const GridRect&, const GridRect&) = default;
};

enum class SortDirection { Ascending, Descending };

// Told about every change of a ReportTable, after the change unless the name says otherwise.
// Cell writes only report their rows, so a listener can gather them and act once per
// event-loop turn.
class ReportTableListener {
public:
    virtual ~ReportTableListener() = default;
    // Texts of some cells in rows first .. last changed.
    virtual void CellsChanged(int firstRow, int lastRow) = 0;
    virtual void RowCountAboutToChange(int oldCount, int newCount) = 0;
    virtual void RowCountChanged(int oldCount, int newCount) = 0;
    virtual void ColCountAboutToChange(int oldCount, int newCount) = 0;
    virtual void ColCountChanged(int oldCount, int newCount) = 0;
    // FixedRows or FixedCols is about to change (together with the count that forces it).
    virtual void FixedAboutToChange() = 0;
    virtual void FixedChanged() = 0;
    // Any column width changed.
    virtual void ColWidthsChanged() = 0;
    virtual void RowHeightsChanged(int firstRow, int lastRow) = 0;
    virtual void SelectionChanged() = 0;
    virtual void SortChanged() = 0;
};

// The settings a table takes when it is created.
struct ReportTableSettings {
    int colCount = 5;
    int rowCount = 5;
    int fixedRows = 1;
    int fixedCols = 1;
    int defaultColWidth = 64;
    int defaultRowHeight = 24;
    int fixedRowHeight = 24;
    int fixedColWidth = 64;
    // Widths of the first columns; the others get defaultColWidth.
    std::vector<int> colWidths;
    // Height of every row; 0 leaves the defaults (fixedRowHeight for the fixed rows).
    int rowHeight = 0;
    std::vector<std::string> columnHeaders;
    bool enableHtml = true;
    bool multiLineCells = false;
    bool stretchLastColumn = false;

    // The report table of the main window: 18 columns of account data.
    static ReportTableSettings MainWindowSettings();
};

// The report table's model: text cells by stored column and row, the fixed header row and
// column, hidden columns, widths and heights, fitting, the selection and the clipboard text.
// A column keeps its cells under its stored index whatever is hidden; the screen shows the
// shown columns 0 .. ColCount() - 1, mapped with StoredColumnOf / ShownColumnOf.
class ReportTable {
public:
    static constexpr int kMaxConcealable = 256;
    static constexpr int kGridLineWidth = 1;

    explicit ReportTable(
        const ReportTableSettings& settings = ReportTableSettings::MainWindowSettings());
    ReportTable(const ReportTable&) = delete;
    ReportTable& operator=(const ReportTable&) = delete;

    // The listener is told of every change from now on; nullptr tells nobody.
    void SetListener(ReportTableListener* listener) { listener_ = listener; }
    // Measures texts for fitting; without one the fitting operations change nothing.
    void SetMeasurer(TextMeasurer* measurer) { measurer_ = measurer; }

    int ColCount() const { return colCount_; }
    // Values below 1 count as 1; a count at or below FixedCols lowers FixedCols. Cell text is
    // kept, also in columns no longer shown.
    void SetColCount(int count);
    int RowCount() const { return rowCount_; }
    // Values below 1 count as 1; a count at or below FixedRows lowers FixedRows. The text of
    // rows beyond the new count is discarded.
    void SetRowCount(int count);
    // Sets the number of rows below the fixed rows. Unlike SetRowCount it keeps the fixed rows
    // when no other row is left, so a report that displays nobody still has its header row.
    void SetDataRowCount(int dataRows);
    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    // Kept below RowCount() / ColCount() (FixedRows() may equal RowCount() only after
    // SetDataRowCount(0)).
    void SetFixedRows(int rows);
    void SetFixedCols(int cols);

    // Text of a cell; empty for a cell never written.
    const std::string& Cell(int storedCol, int row) const;
    // The texts of a row by stored column, for readers of every cell such as the file writers;
    // stored columns beyond the span read as empty, like cells never written.
    std::span<const std::string> RowTexts(int row) const {
        if (row < 0 || static_cast<size_t>(row) >= rows_.size())
            return {};
        return rows_[static_cast<size_t>(row)];
    }
    // Writes a cell at any stored column; negative indices are ignored.
    void SetCell(int storedCol, int row, std::string text);
    // Empties every cell of the stored columns in use, header row, fixed and hidden columns
    // included; nothing else changes.
    void EmptyAllCells();
    // Empties the cells of the given block of stored columns and rows.
    void EmptyCellRange(int firstStoredCol, int firstRow, int lastStoredCol, int lastRow);

    const std::vector<std::string>& ColumnHeaders() const { return columnHeaders_; }
    // Keeps the list and, while there is a fixed row, writes it into row 0 by stored column;
    // "\n" (backslash, n) in a header becomes a line break.
    void SetColumnHeaders(const std::vector<std::string>& headers);

    // Hides a stored column; ignored for columns above 255, hidden ones, ones not in use, and
    // when only one column is shown.
    void ConcealColumn(int storedCol);
    // Shows a hidden stored column again at its place with the width it had when hidden.
    void RevealColumn(int storedCol);
    bool IsColumnConcealed(int storedCol) const;
    int ConcealedCount() const { return concealedCount_; }
    // The stored column shown at `shownCol`; 0 when no stored column is shown there.
    int StoredColumnOf(int shownCol) const;
    // The screen position of stored column `storedCol` (counted as if it were shown).
    int ShownColumnOf(int storedCol) const;
    // The width the stored column had when it was hidden.
    int ConcealedWidth(int storedCol) const;

    int DefaultColWidth() const { return defaultColWidth_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    // Width of a shown column without its grid line; 0 outside the shown columns.
    int ColWidth(int shownCol) const;
    void SetColWidth(int shownCol, int width);
    int RowHeight(int row) const { return rowHeights_.Get(row); }
    void SetRowHeight(int row, int height);
    const RowHeightList& RowHeights() const { return rowHeights_; }

    // Kind of a cell's text under this table's settings.
    CellKind CellTextKindOf(std::string_view text) const;
    // Size of a cell's text in `font`.
    TextSize MeasureCellText(int storedCol, int row, FontRole font) const;
    // Size of a cell's text in the font it is drawn in.
    TextSize MeasureCellText(int storedCol, int row) const;
    // Sets a shown column to 4 pixels more than its widest text; with onlyGrow it never narrows.
    void FitColumnWidth(int shownCol, bool onlyGrow);
    // Fits the normal columns, and first the fixed ones when includeFixed, adding `extra`.
    void FitColumnWidths(bool includeFixed, int extra);
    // Sets every row (the fixed ones only when includeFixed) to the height of its text + extra.
    void FitRowHeights(bool includeFixed, int extra);

    bool StretchEnabled() const { return stretch_; }
    void SetStretchEnabled(bool on);
    // Width of the area the columns are drawn in; -1 while unknown, which stops the stretch.
    int ClientWidth() const { return clientWidth_; }
    // Records the client width and stretches the last column to it.
    void SetClientWidth(int width);
    // Makes the shown columns end at the client area's right edge when they are narrower.
    void StretchLastColumn();
    // Records the client width, then stretches.
    void StretchLastColumn(int clientWidth) { SetClientWidth(clientWidth); }

    // Moves the column at shown position `from` to shown position `to`, with its cells in every
    // row and its width; hidden columns keep their cells. The sort column follows its column.
    void MoveColumn(int fromShown, int toShown);
    // Moves a row with its cells in all stored columns and its height.
    void MoveRow(int from, int to);
    // Exchanges two rows' cells in all stored columns and their heights.
    void SwapRows(int a, int b);

    int SortColumn() const { return sortColumn_; }
    void SetSortColumn(int storedCol);
    SortDirection GetSortDirection() const { return sortDirection_; }
    void SetSortDirection(SortDirection direction);

    // The selected block; always holds the current cell.
    const GridRect& Selection() const { return selection_; }
    // Selects a block with the current cell in it (moved to the block's top left corner when
    // outside); both are kept within the normal cells.
    void SetSelection(const GridRect& selection, int currentCol, int currentRow);
    int CurrentCol() const { return currentCol_; }
    int CurrentRow() const { return currentRow_; }
    // Makes a cell current; the selection becomes that cell.
    void SetCurrentCell(int shownCol, int row);

    // Tab-separated texts of the block by shown column, rows joined by CR LF, none at the end.
    std::string ClipboardText(const GridRect& block) const;

private:
    // The row sort exchanges whole rows many times and tells the listener once at the end.
    friend class RowSorter;
    using Row = std::vector<std::string>;

    int StoredColumnsInUse() const { return colCount_ + concealedCount_; }
    void ChangeRowCount(int count, bool lowerFixed);
    void RebuildColumnMap();
    // Keeps the selection within the normal cells; true when it had to move.
    bool ClampSelection();
    void ResizeWidths(int count);
    // Tells the listener a column count change is coming; true when it also lowers FixedCols.
    bool BeginColumnCountChange(int newCount);
    // Finishes the change; true when the selection had to move.
    bool EndColumnCountChange(int oldCount, int newCount, bool fixedChange);
    TextSize MeasureLines(std::string_view text, FontRole font) const;

    void NotifyCells(int firstRow, int lastRow) {
        if (listener_)
            listener_->CellsChanged(firstRow, lastRow);
    }
    void NotifyWidths() {
        if (listener_)
            listener_->ColWidthsChanged();
    }
    void NotifyHeights(int firstRow, int lastRow) {
        if (listener_)
            listener_->RowHeightsChanged(firstRow, lastRow);
    }
    void NotifySelection() {
        if (listener_)
            listener_->SelectionChanged();
    }

    ReportTableListener* listener_ = nullptr;
    TextMeasurer* measurer_ = nullptr;

    std::vector<Row> rows_;
    int colCount_ = 1;
    int rowCount_ = 1;
    int fixedRows_ = 0;
    int fixedCols_ = 0;

    int concealedCount_ = 0;
    std::array<bool, kMaxConcealable> columnShown_{};
    std::array<int, kMaxConcealable> concealedWidths_{};
    // Derived from columnShown_: the stored column at each shown position below 256, and the
    // number of hidden columns below each stored column up to 256.
    std::array<int, kMaxConcealable> shownToStored_{};
    std::array<int, kMaxConcealable + 1> hiddenBelow_{};

    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    std::vector<int> colWidths_;
    RowHeightList rowHeights_;

    std::vector<std::string> columnHeaders_;
    bool enableHtml_ = true;
    bool multiLineCells_ = false;

    bool stretch_ = false;
    bool stretching_ = false;
    int clientWidth_ = -1;

    int sortColumn_ = 0;
    SortDirection sortDirection_ = SortDirection::Ascending;

    GridRect selection_;
    int currentCol_ = 0;
    int currentRow_ = 0;
};

} // namespace kolmaro
