#include "table/ReportTable.h"

#include <algorithm>
#include <utility>

#include "table/ReportColumns.h"

namespace kolmaro {

ReportTableSettings ReportTableSettings::MainWindowSettings() {
    ReportTableSettings s;
    s.colCount = kReportColumnCount;
    s.rowCount = 40;
    s.fixedRows = 1;
    s.fixedCols = 1;
    s.defaultColWidth = 64;
    s.defaultRowHeight = 20;
    s.fixedRowHeight = 20;
    s.fixedColWidth = 64;
    s.colWidths = {64, 74, 67, 100, 71, 71, 75, 75, 103, 80, 79, 88, 75, 87, 52, 66, 108, 94};
    s.rowHeight = 20;
    s.columnHeaders.assign(kReportColumnTitles.begin(),
                           kReportColumnTitles.begin() + kReportColumnCount);
    s.enableHtml = true;
    s.multiLineCells = false;
    s.stretchLastColumn = true;
    return s;
}

namespace {

// A header's "\n" (backslash, letter n) stands for a line break.
std::string HeaderCellText(const std::string& header) {
    std::string out;
    out.reserve(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\\' && i + 1 < header.size() && header[i + 1] == 'n') {
            out += '\r';
            ++i;
        } else {
            out += header[i];
        }
    }
    return out;
}

// Releases the text's memory, which clear() would keep.
void Release(std::string& text) {
    std::string().swap(text);
}

// Keeps a flag set for its own lifetime, also when a listener throws meanwhile.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

} // namespace

ReportTable::ReportTable(const ReportTableSettings& settings)
    : colCount_(std::max(settings.colCount, 1)), rowCount_(std::max(settings.rowCount, 1)),
      defaultColWidth_(settings.defaultColWidth), defaultRowHeight_(settings.defaultRowHeight),
      enableHtml_(settings.enableHtml), multiLineCells_(settings.multiLineCells),
      stretch_(settings.stretchLastColumn) {
    fixedRows_ = std::clamp(settings.fixedRows, 0, rowCount_ - 1);
    fixedCols_ = std::clamp(settings.fixedCols, 0, colCount_ - 1);
    columnShown_.fill(true);
    RebuildColumnMap();

    colWidths_.resize(static_cast<size_t>(colCount_));
    for (int d = 0; d < colCount_; ++d) {
        const auto i = static_cast<size_t>(d);
        colWidths_[i] = i < settings.colWidths.size() ? settings.colWidths[i]
                        : d < fixedCols_              ? settings.fixedColWidth
                                                      : defaultColWidth_;
    }
    rowHeights_.Resize(rowCount_, defaultRowHeight_);
    if (settings.rowHeight > 0)
        rowHeights_.Set(0, rowCount_ - 1, settings.rowHeight);
    else
        rowHeights_.Set(0, fixedRows_ - 1, settings.fixedRowHeight);
    rows_.resize(static_cast<size_t>(rowCount_));

    columnHeaders_ = settings.columnHeaders;
    if (fixedRows_ > 0) {
        const int n = std::min<int>(StoredColumnsInUse(), static_cast<int>(columnHeaders_.size()));
        for (int i = 0; i < n; ++i)
            SetCell(i, 0, HeaderCellText(columnHeaders_[static_cast<size_t>(i)]));
    }
    currentCol_ = fixedCols_;
    currentRow_ = fixedRows_;
    selection_ = GridRect{currentCol_, currentRow_, currentCol_, currentRow_};
}

// ---- counts -------------------------------------------------------------------------------

bool ReportTable::BeginColumnCountChange(int newCount) {
    const bool fixedChange = newCount <= fixedCols_;
    if (listener_) {
        if (fixedChange)
            listener_->FixedAboutToChange();
        else
            listener_->ColCountAboutToChange(colCount_, newCount);
    }
    return fixedChange;
}

bool ReportTable::EndColumnCountChange(int oldCount, int newCount, bool fixedChange) {
    if (fixedChange)
        fixedCols_ = newCount - 1;
    colCount_ = newCount;
    ResizeWidths(newCount);
    RebuildColumnMap();
    const bool selectionMoved = ClampSelection();
    if (listener_) {
        if (fixedChange)
            listener_->FixedChanged();
        else
            listener_->ColCountChanged(oldCount, newCount);
    }
    return selectionMoved;
}

void ReportTable::SetColCount(int count) {
    count = std::max(count, 1);
    if (count == colCount_)
        return;
    const int old = colCount_;
    const bool fixedChange = BeginColumnCountChange(count);
    const bool selectionMoved = EndColumnCountChange(old, count, fixedChange);
    NotifyWidths();
    if (selectionMoved)
        NotifySelection();
    StretchLastColumn();
}

void ReportTable::SetRowCount(int count) {
    count = std::max(count, 1);
    ChangeRowCount(count, count <= fixedRows_);
}

void ReportTable::SetDataRowCount(int dataRows) {
    ChangeRowCount(std::max(std::max(dataRows, 0) + fixedRows_, 1), false);
}

void ReportTable::ChangeRowCount(int count, bool lowerFixed) {
    if (count == rowCount_ && !lowerFixed)
        return;
    const int old = rowCount_;
    if (listener_) {
        if (lowerFixed)
            listener_->FixedAboutToChange();
        else
            listener_->RowCountAboutToChange(old, count);
    }
    if (lowerFixed)
        fixedRows_ = count - 1;
    rowCount_ = count;
    // Rows taken away lose their text, so rows added later start empty.
    rows_.resize(static_cast<size_t>(count));
    rowHeights_.Resize(count, defaultRowHeight_);
    const bool selectionMoved = ClampSelection();
    if (listener_) {
        if (lowerFixed)
            listener_->FixedChanged();
        else
            listener_->RowCountChanged(old, count);
    }
    if (count > old)
        NotifyHeights(old, count - 1);
    if (selectionMoved)
        NotifySelection();
    StretchLastColumn();
}

void ReportTable::SetFixedRows(int rows) {
    rows = std::clamp(rows, 0, rowCount_ - 1);
    if (rows == fixedRows_)
        return;
    if (listener_)
        listener_->FixedAboutToChange();
    fixedRows_ = rows;
    const bool selectionMoved = ClampSelection();
    if (listener_)
        listener_->FixedChanged();
    if (selectionMoved)
        NotifySelection();
}

void ReportTable::SetFixedCols(int cols) {
    cols = std::clamp(cols, 0, colCount_ - 1);
    if (cols == fixedCols_)
        return;
    if (listener_)
        listener_->FixedAboutToChange();
    fixedCols_ = cols;
    const bool selectionMoved = ClampSelection();
    if (listener_)
        listener_->FixedChanged();
    if (selectionMoved)
        NotifySelection();
}

void ReportTable::ResizeWidths(int count) {
    colWidths_.resize(static_cast<size_t>(count), defaultColWidth_);
}

// ---- cells --------------------------------------------------------------------------------

const std::string& ReportTable::Cell(int storedCol, int row) const {
    static const std::string empty;
    if (storedCol < 0 || row < 0 || static_cast<size_t>(row) >= rows_.size())
        return empty;
    const Row& r = rows_[static_cast<size_t>(row)];
    return static_cast<size_t>(storedCol) < r.size() ? r[static_cast<size_t>(storedCol)] : empty;
}

void ReportTable::SetCell(int storedCol, int row, std::string text) {
    if (storedCol < 0 || row < 0)
        return;
    const auto col = static_cast<size_t>(storedCol);
    if (static_cast<size_t>(row) >= rows_.size()) {
        if (text.empty())
            return;
        rows_.resize(static_cast<size_t>(row) + 1);
    }
    Row& r = rows_[static_cast<size_t>(row)];
    if (col >= r.size()) {
        if (text.empty())
            return;
        // Room for all columns in use at once: rows are written column by column.
        if (r.capacity() <= col)
            r.reserve(std::max(col + 1, static_cast<size_t>(StoredColumnsInUse())));
        r.resize(col + 1);
    }
    std::string& cell = r[col];
    if (cell == text)
        return;
    if (text.empty()) {
        Release(cell);
    } else {
        cell = std::move(text);
        // Texts built by appending may carry much unused room; 100,000 rows of them add up.
        if (cell.capacity() > cell.size() + cell.size() / 4 + 16)
            cell.shrink_to_fit();
    }
    NotifyCells(row, row);
}

void ReportTable::EmptyAllCells() {
    if (rowCount_ > 0 && colCount_ > 0)
        EmptyCellRange(0, 0, StoredColumnsInUse() - 1, rowCount_ - 1);
}

void ReportTable::EmptyCellRange(int firstStoredCol, int firstRow, int lastStoredCol, int lastRow) {
    firstStoredCol = std::max(firstStoredCol, 0);
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, static_cast<int>(rows_.size()) - 1);
    if (firstStoredCol > lastStoredCol || firstRow > lastRow)
        return;
    int changedFirst = -1, changedLast = -1;
    for (int row = firstRow; row <= lastRow; ++row) {
        Row& r = rows_[static_cast<size_t>(row)];
        const int end = std::min(lastStoredCol, static_cast<int>(r.size()) - 1);
        bool changed = false;
        for (int c = firstStoredCol; c <= end; ++c) {
            std::string& cell = r[static_cast<size_t>(c)];
            if (!cell.empty()) {
                Release(cell);
                changed = true;
            }
        }
        if (firstStoredCol == 0 && end == static_cast<int>(r.size()) - 1)
            Row().swap(r); // nothing left in it
        if (changed) {
            if (changedFirst < 0)
                changedFirst = row;
            changedLast = row;
        }
    }
    if (changedFirst >= 0)
        NotifyCells(changedFirst, changedLast);
}

void ReportTable::SetColumnHeaders(const std::vector<std::string>& headers) {
    columnHeaders_ = headers;
    if (fixedRows_ == 0)
        return;
    const int n = StoredColumnsInUse();
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<size_t>(i);
        SetCell(i, 0, index < headers.size() ? HeaderCellText(headers[index]) : std::string());
    }
}

// ---- hidden columns -----------------------------------------------------------------------

void ReportTable::RebuildColumnMap() {
    int shown = 0, hidden = 0;
    for (int s = 0; s < kMaxConcealable; ++s) {
        hiddenBelow_[static_cast<size_t>(s)] = hidden;
        if (columnShown_[static_cast<size_t>(s)])
            shownToStored_[static_cast<size_t>(shown++)] = s;
        else
            ++hidden;
    }
    hiddenBelow_[kMaxConcealable] = hidden;
    for (int d = shown; d < kMaxConcealable; ++d)
        shownToStored_[static_cast<size_t>(d)] = 0;
}

int ReportTable::StoredColumnOf(int shownCol) const {
    if (shownCol >= kMaxConcealable)
        return shownCol;
    if (shownCol < 0)
        return 0;
    return shownToStored_[static_cast<size_t>(shownCol)];
}

int ReportTable::ShownColumnOf(int storedCol) const {
    if (storedCol < 0)
        return storedCol;
    return storedCol - hiddenBelow_[static_cast<size_t>(std::min(storedCol, kMaxConcealable))];
}

bool ReportTable::IsColumnConcealed(int storedCol) const {
    return storedCol >= 0 && storedCol < kMaxConcealable &&
           !columnShown_[static_cast<size_t>(storedCol)];
}

int ReportTable::ConcealedWidth(int storedCol) const {
    if (storedCol < 0 || storedCol >= kMaxConcealable)
        return 0;
    return concealedWidths_[static_cast<size_t>(storedCol)];
}

void ReportTable::ConcealColumn(int storedCol) {
    if (storedCol < 0 || storedCol >= kMaxConcealable || IsColumnConcealed(storedCol) ||
        storedCol >= StoredColumnsInUse() || colCount_ < 2)
        return;
    const int d = ShownColumnOf(storedCol);
    const bool onScreen = d < static_cast<int>(colWidths_.size());
    concealedWidths_[static_cast<size_t>(storedCol)] =
        onScreen ? colWidths_[static_cast<size_t>(d)] : defaultColWidth_;
    const int old = colCount_;
    const bool fixedChange = BeginColumnCountChange(old - 1);
    if (onScreen)
        colWidths_.erase(colWidths_.begin() + d);
    ++concealedCount_;
    columnShown_[static_cast<size_t>(storedCol)] = false;
    const bool selectionMoved = EndColumnCountChange(old, old - 1, fixedChange);
    NotifyCells(0, rowCount_ - 1);
    NotifyWidths();
    if (selectionMoved)
        NotifySelection();
    StretchLastColumn();
}

void ReportTable::RevealColumn(int storedCol) {
    if (storedCol < 0 || storedCol >= kMaxConcealable || !IsColumnConcealed(storedCol))
        return;
    const int old = colCount_;
    const bool fixedChange = BeginColumnCountChange(old + 1);
    --concealedCount_;
    columnShown_[static_cast<size_t>(storedCol)] = true;
    const bool selectionMoved = EndColumnCountChange(old, old + 1, fixedChange);
    // The column comes back at its place; the widths right of it move one place right.
    const int d = ShownColumnOf(storedCol);
    for (int j = colCount_ - 1; j > d; --j)
        colWidths_[static_cast<size_t>(j)] = colWidths_[static_cast<size_t>(j - 1)];
    if (d < colCount_)
        colWidths_[static_cast<size_t>(d)] = concealedWidths_[static_cast<size_t>(storedCol)];
    NotifyCells(0, rowCount_ - 1);
    NotifyWidths();
    if (selectionMoved)
        NotifySelection();
    StretchLastColumn();
}

// ---- widths and heights -------------------------------------------------------------------

int ReportTable::ColWidth(int shownCol) const {
    if (shownCol < 0 || shownCol >= static_cast<int>(colWidths_.size()))
        return 0;
    return colWidths_[static_cast<size_t>(shownCol)];
}

void ReportTable::SetColWidth(int shownCol, int width) {
    if (shownCol < 0 || shownCol >= static_cast<int>(colWidths_.size()))
        return;
    int& w = colWidths_[static_cast<size_t>(shownCol)];
    if (w == width)
        return;
    w = width;
    NotifyWidths();
    StretchLastColumn();
}

void ReportTable::SetRowHeight(int row, int height) {
    if (row < 0 || row >= rowCount_ || rowHeights_.Get(row) == height)
        return;
    rowHeights_.Set(row, row, height);
    NotifyHeights(row, row);
}

void ReportTable::SetStretchEnabled(bool on) {
    stretch_ = on;
    StretchLastColumn();
}

void ReportTable::SetClientWidth(int width) {
    clientWidth_ = width;
    StretchLastColumn();
}

void ReportTable::StretchLastColumn() {
    if (!stretch_ || stretching_ || clientWidth_ < 0)
        return;
    // Setting the width below would call the stretch again.
    FlagGuard guard(stretching_);
    if (colCount_ == 1) {
        SetColWidth(0, clientWidth_);
        return;
    }
    int sum = 0;
    for (int d = 0; d < colCount_ - 1; ++d)
        sum += ColWidth(d) + kGridLineWidth;
    if (sum < clientWidth_)
        SetColWidth(colCount_ - 1, clientWidth_ - sum - 1);
}

// ---- measuring and fitting ----------------------------------------------------------------

CellKind ReportTable::CellTextKindOf(std::string_view text) const {
    return CellTextKind(text, enableHtml_);
}

TextSize ReportTable::MeasureLines(std::string_view text, FontRole font) const {
    const int lineHeight = measurer_->TextHeightGh(font);
    if (!multiLineCells_)
        return TextSize{measurer_->PlainText(text, font).width, lineHeight};
    TextSize size;
    size_t start = 0;
    while (true) {
        const size_t cr = text.find('\r', start);
        const std::string_view line = text.substr(start, cr - start);
        size.width = std::max(size.width, measurer_->PlainText(line, font).width);
        size.height += lineHeight;
        if (cr == std::string_view::npos)
            break;
        start = cr + 1;
        if (start < text.size() && text[start] == '\n')
            ++start; // a line feed after the CR belongs to the same break
    }
    return size;
}

TextSize ReportTable::MeasureCellText(int storedCol, int row, FontRole font) const {
    if (!measurer_)
        return {};
    const std::string& text = Cell(storedCol, row);
    switch (CellTextKindOf(text)) {
    case CellKind::Markup:
        return measurer_->MarkupText(text, font);
    case CellKind::RichText:
        return MeasureLines(RtfToPlainText(text), font);
    case CellKind::Plain:
    case CellKind::Formula:
        break;
    }
    return MeasureLines(text, font);
}

TextSize ReportTable::MeasureCellText(int storedCol, int row) const {
    const bool fixed = row < fixedRows_ ||
                       (!IsColumnConcealed(storedCol) && ShownColumnOf(storedCol) < fixedCols_);
    return MeasureCellText(storedCol, row, fixed ? FontRole::Fixed : FontRole::Normal);
}

void ReportTable::FitColumnWidth(int shownCol, bool onlyGrow) {
    if (!measurer_ || shownCol < 0 || shownCol >= colCount_)
        return;
    const int storedCol = StoredColumnOf(shownCol);
    int widest = 0;
    for (int row = 0; row < rowCount_; ++row) {
        if (Cell(storedCol, row).empty())
            continue; // nothing to measure: empty text has no width in any font
        const FontRole font =
            shownCol < fixedCols_ || row < fixedRows_ ? FontRole::Fixed : FontRole::Normal;
        widest = std::max(widest, MeasureCellText(storedCol, row, font).width);
    }
    const int width = widest + 4;
    if (!onlyGrow || ColWidth(shownCol) < width)
        SetColWidth(shownCol, width);
}

void ReportTable::FitColumnWidths(bool includeFixed, int extra) {
    if (!measurer_)
        return;
    const auto fit = [&](int first, int last) {
        for (int d = first; d <= last; ++d) {
            FitColumnWidth(d, false);
            if (extra != 0)
                SetColWidth(d, ColWidth(d) + extra);
        }
    };
    if (includeFixed)
        fit(0, fixedCols_ - 1);
    fit(fixedCols_, colCount_ - 1);
}

void ReportTable::FitRowHeights(bool includeFixed, int extra) {
    if (!measurer_ || rowCount_ == 0)
        return;
    const int h = measurer_->TextHeightGh(FontRole::Normal);
    const int lineHeight = h + h / 4;
    const int first = includeFixed ? 0 : fixedRows_;
    if (first > rowCount_ - 1)
        return;
    if (!multiLineCells_) {
        rowHeights_.Set(first, rowCount_ - 1, extra + lineHeight);
    } else {
        for (int row = first; row < rowCount_; ++row) {
            int lines = 1;
            for (int d = 0; d < colCount_; ++d) {
                const std::string& text = Cell(StoredColumnOf(d), row);
                lines = std::max(lines,
                                 1 + static_cast<int>(std::count(text.begin(), text.end(), '\r')));
            }
            rowHeights_.Set(row, row, extra + lines * lineHeight);
        }
    }
    NotifyHeights(first, rowCount_ - 1);
}

// ---- moving rows and columns --------------------------------------------------------------

void ReportTable::MoveColumn(int fromShown, int toShown) {
    if (fromShown == toShown || fromShown < 0 || toShown < 0 || fromShown >= colCount_ ||
        toShown >= colCount_)
        return;
    const int low = std::min(fromShown, toShown), high = std::max(fromShown, toShown);
    // Only the shown stored columns take part, so a hidden column between keeps its cells and
    // stays hidden.
    std::vector<size_t> stored;
    for (int d = low; d <= high; ++d)
        stored.push_back(static_cast<size_t>(StoredColumnOf(d)));
    for (Row& r : rows_) {
        if (r.size() <= stored.front())
            continue;
        if (r.size() <= stored.back())
            r.resize(stored.back() + 1);
        if (fromShown < toShown) {
            for (size_t k = 0; k + 1 < stored.size(); ++k)
                r[stored[k]].swap(r[stored[k + 1]]);
        } else {
            for (size_t k = stored.size() - 1; k > 0; --k)
                r[stored[k]].swap(r[stored[k - 1]]);
        }
    }
    const int width = colWidths_[static_cast<size_t>(fromShown)];
    colWidths_.erase(colWidths_.begin() + fromShown);
    colWidths_.insert(colWidths_.begin() + toShown, width);

    const bool sortMoves = sortColumn_ == StoredColumnOf(fromShown);
    if (sortMoves)
        sortColumn_ = StoredColumnOf(toShown);
    NotifyCells(0, rowCount_ - 1);
    NotifyWidths();
    if (sortMoves && listener_)
        listener_->SortChanged();
    StretchLastColumn();
}

void ReportTable::MoveRow(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= rowCount_ || to >= rowCount_)
        return;
    const auto first = rows_.begin() + std::min(from, to);
    const auto last = rows_.begin() + std::max(from, to) + 1;
    if (from < to)
        std::rotate(first, first + 1, last);
    else
        std::rotate(first, last - 1, last);
    rowHeights_.Move(from, to);
    NotifyCells(std::min(from, to), std::max(from, to));
    NotifyHeights(std::min(from, to), std::max(from, to));
}

void ReportTable::SwapRows(int a, int b) {
    if (a == b || a < 0 || b < 0 || a >= rowCount_ || b >= rowCount_)
        return;
    rows_[static_cast<size_t>(a)].swap(rows_[static_cast<size_t>(b)]);
    NotifyCells(a, a);
    NotifyCells(b, b);
    if (rowHeights_.Get(a) != rowHeights_.Get(b)) {
        rowHeights_.Swap(a, b);
        NotifyHeights(a, a);
        NotifyHeights(b, b);
    }
}

// ---- sort state ---------------------------------------------------------------------------

void ReportTable::SetSortColumn(int storedCol) {
    if (storedCol == sortColumn_)
        return;
    sortColumn_ = storedCol;
    if (listener_)
        listener_->SortChanged();
}

void ReportTable::SetSortDirection(SortDirection direction) {
    if (direction == sortDirection_)
        return;
    sortDirection_ = direction;
    if (listener_)
        listener_->SortChanged();
}

// ---- selection and clipboard --------------------------------------------------------------

bool ReportTable::ClampSelection() {
    const GridRect old = selection_;
    const int oldCol = currentCol_, oldRow = currentRow_;
    // A table of fixed rows only (SetDataRowCount(0)) has no normal cell; the selection then
    // rests on its last row.
    const auto clampCol = [this](int c) {
        return std::clamp(c, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
    };
    const auto clampRow = [this](int r) {
        return std::clamp(r, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
    };
    selection_.left = clampCol(selection_.left);
    selection_.right = clampCol(selection_.right);
    selection_.top = clampRow(selection_.top);
    selection_.bottom = clampRow(selection_.bottom);
    currentCol_ = clampCol(currentCol_);
    currentRow_ = clampRow(currentRow_);
    return old != selection_ || oldCol != currentCol_ || oldRow != currentRow_;
}

void ReportTable::SetSelection(const GridRect& selection, int currentCol, int currentRow) {
    GridRect next{
        std::min(selection.left, selection.right), std::min(selection.top, selection.bottom),
        std::max(selection.left, selection.right), std::max(selection.top, selection.bottom)};
    const int oldCol = currentCol_, oldRow = currentRow_;
    const GridRect old = selection_;
    selection_ = next;
    currentCol_ = currentCol;
    currentRow_ = currentRow;
    ClampSelection();
    if (currentCol_ < selection_.left || currentCol_ > selection_.right ||
        currentRow_ < selection_.top || currentRow_ > selection_.bottom) {
        currentCol_ = selection_.left;
        currentRow_ = selection_.top;
    }
    if (old != selection_ || oldCol != currentCol_ || oldRow != currentRow_)
        NotifySelection();
}

void ReportTable::SetCurrentCell(int shownCol, int row) {
    SetSelection(GridRect{shownCol, row, shownCol, row}, shownCol, row);
}

std::string ReportTable::ClipboardText(const GridRect& block) const {
    const int left = std::max(std::min(block.left, block.right), 0);
    const int right = std::min(std::max(block.left, block.right), colCount_ - 1);
    const int top = std::max(std::min(block.top, block.bottom), 0);
    const int bottom = std::min(std::max(block.top, block.bottom), rowCount_ - 1);
    std::string text;
    if (left > right || top > bottom)
        return text;
    for (int row = top; row <= bottom; ++row) {
        for (int d = left; d <= right; ++d) {
            text += Cell(StoredColumnOf(d), row);
            text += d < right ? "\t" : "\r\n";
        }
    }
    text.resize(text.size() - 2); // no line break after the last row
    return text;
}

} // namespace kolmaro
