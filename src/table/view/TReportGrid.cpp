#include "table/view/TReportGrid.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "table/SortRows.h"

#include <algorithm>
#include <cstdlib>

namespace kolmaro {

namespace {

const QColor kSelectionColor(0, 0, 128);         // navy
const QColor kSelectionTextColor(255, 255, 255); // white

// A press or release this close to a title's edge belongs to resizing the column.
constexpr int kBorderZone = 4;

// Which of the grid's clipboard keys a key press is.
enum class ClipboardKey { None, Copy, Cut, Paste, InsertOrDelete };

ClipboardKey ClipboardKeyOf(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_C || key == Qt::Key_Insert)
            return ClipboardKey::Copy;
        if (key == Qt::Key_X)
            return ClipboardKey::Cut;
        if (key == Qt::Key_V)
            return ClipboardKey::Paste;
    } else if (mods == Qt::ShiftModifier) {
        if (key == Qt::Key_Delete)
            return ClipboardKey::Cut;
        if (key == Qt::Key_Insert)
            return ClipboardKey::Paste;
    } else if (mods == Qt::NoModifier && (key == Qt::Key_Insert || key == Qt::Key_Delete)) {
        return ClipboardKey::InsertOrDelete;
    }
    return ClipboardKey::None;
}

// A header drawn from the table: the horizontal one shows row 0, the vertical one column 0.
// Its thickness is the fixed row's height or the fixed column's width.
class GridHeader final : public QHeaderView {
public:
    GridHeader(Qt::Orientation orientation, TReportGrid& grid)
        : QHeaderView(orientation, &grid), grid_(grid) {}

    QSize sizeHint() const override {
        const ReportTable& t = grid_.Table();
        if (orientation() == Qt::Horizontal)
            return QSize(length(), t.RowHeight(0) + ReportTable::kGridLineWidth);
        return QSize(t.ColWidth(0) + ReportTable::kGridLineWidth, length());
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        const ReportTable& t = grid_.Table();
        const ReportGridModel& m = grid_.Model();
        const std::string& text = orientation() == Qt::Horizontal
                                      ? t.Cell(t.StoredColumnOf(m.ShownColOf(logicalIndex)), 0)
                                      : t.Cell(t.StoredColumnOf(0), m.TableRowOf(logicalIndex));
        const CellMark mark =
            orientation() == Qt::Horizontal
                ? CellMark::None
                : m.Marks().At(t, t.StoredColumnOf(0), m.TableRowOf(logicalIndex)).kind;
        PaintFixedCell(*painter, rect, text, grid_, mark);
        if (orientation() == Qt::Horizontal)
            grid_.PaintSortGlyph(*painter, rect, m.ShownColOf(logicalIndex), text);
    }

    // The grid's own release rule runs after the header has finished its moves and resizes.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            grid_.RememberPress(GridPos(event));
        QHeaderView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QHeaderView::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton)
            grid_.SortOnHeaderRelease(GridPos(event));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            grid_.RememberPress(GridPos(event));
        if (orientation() == Qt::Horizontal) {
            // Not the header's own: it would fit the column by its delegate's size hints.
            if (event->button() == Qt::LeftButton)
                grid_.HeaderDoubleClick(GridPos(event));
            event->accept();
            return;
        }
        QHeaderView::mouseDoubleClickEvent(event);
    }

public:
    // Draws a fixed cell with its grid lines on the right and at the bottom.
    static void PaintFixedCell(QPainter& painter, const QRect& rect, const std::string& text,
                               const TReportGrid& grid, CellMark mark = CellMark::None) {
        painter.save();
        const QRect inner =
            rect.adjusted(0, 0, -ReportTable::kGridLineWidth, -ReportTable::kGridLineWidth);
        PaintCell(painter, inner, text, grid.Table().CellTextKindOf(text),
                  grid.LookOf(true, false, mark));
        painter.setPen(grid.palette().color(QPalette::Dark));
        painter.drawLine(rect.topRight(), rect.bottomRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.restore();
    }

private:
    QPoint GridPos(const QMouseEvent* event) const {
        return viewport()->mapTo(&grid_, event->position().toPoint());
    }

    TReportGrid& grid_;
};

// Draws the normal cells; nothing is edited.
class CellDelegate final : public QAbstractItemDelegate {
public:
    explicit CellDelegate(TReportGrid& grid) : QAbstractItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const ReportTable& t = grid_.Table();
        ReportGridModel& m = grid_.Model();
        const int row = m.TableRowOf(index.row());
        const int col = m.ShownColOf(index.column());
        const bool fixed = row < t.FixedRows() || col < t.FixedCols();
        const bool selected = !fixed && (option.state & QStyle::State_Selected);
        const std::string& text = m.CellAt(index);
        const CellMark mark = m.Marks().At(t, t.StoredColumnOf(col), row).kind;
        painter->save();
        PaintCell(*painter, option.rect, text, t.CellTextKindOf(text),
                  grid_.LookOf(fixed, selected, mark));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const ReportTable& t = grid_.Table();
        ReportGridModel& m = grid_.Model();
        return QSize(t.ColWidth(m.ShownColOf(index.column())),
                     t.RowHeight(m.TableRowOf(index.row())));
    }

private:
    TReportGrid& grid_;
};

} // namespace

// Carries the table's changes to the model and the view.
class TReportGrid::Listener final : public ReportTableListener {
public:
    explicit Listener(TReportGrid& grid) : grid_(grid) {}

    void CellsChanged(int firstRow, int lastRow) override {
        grid_.model_->NoteCellsChanged(firstRow, lastRow);
    }
    void RowCountAboutToChange(int oldCount, int newCount) override {
        grid_.model_->BeginRowCountChange(oldCount, newCount);
    }
    void RowCountChanged(int, int) override { grid_.model_->EndRowCountChange(); }
    void ColCountAboutToChange(int oldCount, int newCount) override {
        grid_.model_->BeginColCountChange(oldCount, newCount);
    }
    void ColCountChanged(int, int) override {
        grid_.model_->EndColCountChange();
        grid_.SyncColumnWidths();
    }
    void FixedAboutToChange() override { grid_.model_->BeginLayoutReset(); }
    void FixedChanged() override {
        grid_.model_->EndLayoutReset();
        grid_.SyncAll();
    }
    void ColWidthsChanged() override { grid_.SyncColumnWidths(); }
    void RowHeightsChanged(int firstRow, int lastRow) override {
        grid_.SyncRowHeights(firstRow, lastRow);
    }
    void SelectionChanged() override { grid_.SyncSelectionFromTable(); }
    void SortChanged() override {
        grid_.horizontalHeader()->viewport()->update();
        if (grid_.corner_)
            grid_.corner_->update();
    }

private:
    TReportGrid& grid_;
};

TReportGrid::TReportGrid(QWidget* parent, const ReportTableSettings& settings)
    : QTableView(parent), table_(settings), cellFont_(ReportGridFont()),
      fixedFont_(ReportGridFont()), measurer_(cellFont_, fixedFont_),
      listener_(std::make_unique<Listener>(*this)),
      regional_(RegionalSettings::FromSystemLocale()) {
    setFont(cellFont_);
    table_.SetMeasurer(&measurer_);

    auto* horizontal = new GridHeader(Qt::Horizontal, *this);
    auto* vertical = new GridHeader(Qt::Vertical, *this);
    for (QHeaderView* h :
         {static_cast<QHeaderView*>(horizontal), static_cast<QHeaderView*>(vertical)}) {
        h->setMinimumSectionSize(1);
        h->setHighlightSections(false);
        h->setStretchLastSection(false);
        h->setSectionsMovable(true);
        h->setFont(fixedFont_);
    }
    horizontal->setSectionResizeMode(QHeaderView::Interactive);
    horizontal->setDefaultSectionSize(table_.DefaultColWidth() + ReportTable::kGridLineWidth);
    // A press on a title is not a column selection (it belongs to sorting).
    horizontal->setSectionsClickable(false);
    vertical->setSectionResizeMode(QHeaderView::Fixed);
    vertical->setDefaultSectionSize(table_.DefaultRowHeight() + ReportTable::kGridLineWidth);
    // A press on a row's fixed cell selects that row across the normal columns.
    vertical->setSectionsClickable(true);
    setHorizontalHeader(horizontal);
    setVerticalHeader(vertical);
    // A title belongs to sorting, moving and sizing its column: a press or a drag on it never
    // selects the column, whether or not the header is clickable at the time.
    disconnect(horizontal, SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(horizontal, SIGNAL(sectionEntered(int)), this, nullptr);

    model_ = new ReportGridModel(table_, this);
    setModel(model_);
    setItemDelegate(new CellDelegate(*this));

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the table for the next control of its window; the arrow keys move between cells.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);

    // The corner shows the cell where the header row and the fixed column meet.
    corner_ = findChild<QAbstractButton*>();
    if (corner_) {
        corner_->installEventFilter(this);
        corner_->setMouseTracking(true); // for the resize cursor over its border
    }

    // While repainting is suspended the headers' paint requests are dropped too.
    horizontal->viewport()->installEventFilter(this);
    vertical->viewport()->installEventFilter(this);

    connect(horizontal, &QHeaderView::sectionResized, this, &TReportGrid::OnSectionResized);
    connect(horizontal, &QHeaderView::sectionMoved, this, &TReportGrid::OnColumnDragged);
    connect(vertical, &QHeaderView::sectionMoved, this, &TReportGrid::OnRowDragged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TakeSelectionFromView(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TakeSelectionFromView(); });
    connect(model_, &ReportGridModel::HeaderRowChanged, this, [this] {
        if (corner_)
            corner_->update();
    });
    connect(model_, &ReportGridModel::FixedColumnChanged, this, &TReportGrid::RepaintFixedColumn);

    table_.SetListener(listener_.get());
    SyncAll();
    HookOwnerWindow();
}

TReportGrid::~TReportGrid() {
    if (owner_)
        owner_->removeEventFilter(this);
    table_.SetListener(nullptr);
    table_.SetMeasurer(nullptr);
    // The model and the headers read the table, which goes before the base class deletes them.
    setModel(nullptr);
    delete model_;
}

void TReportGrid::SetOwnerResizeHandler(std::function<void()> handler) {
    ownerResizeHandler_ = std::move(handler);
}

CellLook TReportGrid::LookOf(bool fixed, bool selected, CellMark mark) const {
    // A mark's light colour takes dark text whatever the palette's text colour is.
    const QColor markText(0, 0, 0);
    if (fixed)
        return mark == CellMark::None ? CellLook{fixedFont_,
                                                 palette().color(QPalette::Button),
                                                 palette().color(QPalette::WindowText),
                                                 {}}
                                      : CellLook{fixedFont_, MarkColor(mark), markText, {}};
    if (selected)
        return CellLook{cellFont_, kSelectionColor, kSelectionTextColor,
                        mark == CellMark::None ? QColor() : MarkColor(mark)};
    if (mark != CellMark::None)
        return CellLook{cellFont_, MarkColor(mark), markText, {}};
    return CellLook{
        cellFont_, palette().color(QPalette::Base), palette().color(QPalette::Text), {}};
}

void TReportGrid::CopyToClipboard() {
    if (model_->rowCount() == 0 || model_->columnCount() == 0)
        return; // fixed cells only: nothing can be selected
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(table_.ClipboardText(table_.Selection())));
}

// ---- owner window ------------------------------------------------------------------------

void TReportGrid::HookOwnerWindow() {
    QWidget* w = window();
    if (w == this)
        w = nullptr;
    if (w == owner_.data())
        return;
    if (owner_)
        owner_->removeEventFilter(this);
    owner_ = w;
    if (owner_)
        owner_->installEventFilter(this);
}

bool TReportGrid::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The clipboard keys belong to the grid even where the window has shortcuts on them.
        auto* key = static_cast<QKeyEvent*>(event);
        if (ClipboardKeyOf(*key) != ClipboardKey::None) {
            event->accept();
            return true;
        }
    }
    const bool result = QTableView::event(event);
    // The window can change with our parent or, unseen, with an ancestor's; showing tells.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        HookOwnerWindow();
    return result;
}

bool TReportGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_.data() && event->type() == QEvent::Resize) {
        if (ownerResizeHandler_) {
            try {
                ownerResizeHandler_();
            } catch (...) {
                // The window's layout failing must not stop the grid from following it.
            }
        }
        table_.StretchLastColumn();
        return false;
    }
    if (event->type() == QEvent::Paint && repaintSuspended_ > 0 &&
        (watched == corner_ || watched == horizontalHeader()->viewport() ||
         watched == verticalHeader()->viewport()))
        return true;
    if (watched == corner_ && event->type() == QEvent::Paint) {
        PaintCorner();
        return true;
    }
    if (watched == corner_ && CornerMouseEvent(event))
        return true;
    return QTableView::eventFilter(watched, event);
}

bool TReportGrid::CornerMouseEvent(QEvent* event) {
    // The corner is the title of the fixed column: it takes part in header clicks, and its right
    // border can be dragged like the other titles' borders.
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = corner_->mapTo(this, mouse->position().toPoint());
    const bool left = mouse->button() == Qt::LeftButton;
    switch (type) {
    case QEvent::MouseButtonPress:
        if (left) {
            RememberPress(pos);
            if (AtFixedColumnBorder(pos))
                fixedResize_ = {true, pos.x(), table_.ColWidth(0)};
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (left) {
            RememberPress(pos);
            HeaderDoubleClick(pos);
        }
        break;
    case QEvent::MouseMove:
        if (fixedResize_.active) {
            const int width = fixedResize_.startWidth + pos.x() - fixedResize_.startX;
            table_.SetColWidth(0, std::max(width, horizontalHeader()->minimumSectionSize()));
        } else if (AtFixedColumnBorder(pos)) {
            corner_->setCursor(Qt::SplitHCursor);
        } else {
            corner_->unsetCursor();
        }
        break;
    default: // release
        if (left) {
            if (fixedResize_.active)
                fixedResize_.active = false; // a resize, wherever it ended, is no click
            else
                SortOnHeaderRelease(pos);
        }
        break;
    }
    return true;
}

bool TReportGrid::AtFixedColumnBorder(QPoint gridPos) const {
    const CellHit hit = CellAtPoint(gridPos);
    return hit.row == 0 && hit.col == 0 && table_.FixedCols() > 0 &&
           std::abs(gridPos.x() - hit.right) < kBorderZone;
}

void TReportGrid::RepaintFixedColumn(int firstModelRow, int lastModelRow) {
    QHeaderView* v = verticalHeader();
    if (v->isHidden() || v->count() == 0)
        return;
    // Only the sections on screen, clipped to the viewport; rows far below cost nothing.
    const int top = v->visualIndexAt(0);
    int bottom = v->visualIndexAt(v->viewport()->height() - 1);
    if (bottom < 0)
        bottom = v->count() - 1;
    const int first = std::max(firstModelRow, top), last = std::min(lastModelRow, bottom);
    if (top < 0 || first > last)
        return;
    const int y = v->sectionViewportPosition(first);
    const int height = v->sectionViewportPosition(last) + v->sectionSize(last) - y;
    v->viewport()->update(0, y, v->viewport()->width(), height);
}

void TReportGrid::PaintCorner() {
    QPainter painter(corner_);
    const std::string& text = table_.Cell(table_.StoredColumnOf(0), 0);
    GridHeader::PaintFixedCell(painter, corner_->rect(), text, *this);
    PaintSortGlyph(painter, corner_->rect(), 0, text);
}

void TReportGrid::PaintSortGlyph(QPainter& painter, const QRect& titleRect, int shownCol,
                                 const std::string& title) const {
    // The fixed column's title carries the glyph too: header clicks sort by it as well.
    if (table_.FixedRows() < 1 || table_.StoredColumnOf(shownCol) != table_.SortColumn())
        return;
    const int textWidth = QFontMetrics(fixedFont_).horizontalAdvance(QString::fromStdString(title));
    // Left-aligned titles at the top: the glyph stands 10 pixels right of the text.
    DrawSortGlyph(painter, titleRect.left() + textWidth + 10, titleRect.top() + 8,
                  table_.GetSortDirection());
}

// ---- sorting by a header click ------------------------------------------------------------

void TReportGrid::SuspendRepaint() {
    ++repaintSuspended_;
}

void TReportGrid::ResumeRepaint() {
    if (repaintSuspended_ == 0)
        return;
    if (--repaintSuspended_ > 0)
        return;
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
    if (corner_)
        corner_->update();
}

bool TReportGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint && repaintSuspended_ > 0)
        return true;
    return QTableView::viewportEvent(event);
}

void TReportGrid::SortRowsByColumn() {
    SuspendRepaint();
    // Repainting comes back also when the sort fails.
    struct Resume {
        TReportGrid& grid;
        ~Resume() { grid.ResumeRepaint(); }
    } resume{*this};
    kolmaro::SortRowsByColumn(table_, regional_);
}

TReportGrid::CellHit TReportGrid::CellAtPoint(QPoint p) const {
    CellHit hit;
    const QHeaderView* h = horizontalHeader();
    const QHeaderView* v = verticalHeader();
    const QRect area = viewport()->geometry();
    if (model_->HeaderCols() > 0 && !v->isHidden() && p.x() >= v->geometry().left() &&
        p.x() < area.left()) {
        hit.col = 0;
        hit.left = v->geometry().left();
    } else if (p.x() >= area.left() && p.x() <= area.right()) {
        const int logical = h->logicalIndexAt(p.x() - area.left());
        if (logical >= 0) {
            hit.col = model_->ShownColOf(logical);
            hit.left = area.left() + h->sectionViewportPosition(logical);
        }
    }
    if (hit.col >= 0)
        hit.right = hit.left + table_.ColWidth(hit.col);
    if (model_->HeaderRows() > 0 && !h->isHidden() && p.y() >= h->geometry().top() &&
        p.y() < area.top()) {
        hit.row = 0;
    } else if (p.y() >= area.top() && p.y() <= area.bottom()) {
        const int logical = v->logicalIndexAt(p.y() - area.top());
        if (logical >= 0)
            hit.row = model_->TableRowOf(logical);
    }
    return hit;
}

void TReportGrid::RememberPress(QPoint gridPos) {
    pressPos_ = gridPos;
    columnMovedSincePress_ = false;
}

void TReportGrid::SortOnHeaderRelease(QPoint gridPos) {
    const CellHit hit = CellAtPoint(gridPos);
    if (hit.col < 0 || hit.row < 0)
        return;
    const int storedCol = table_.StoredColumnOf(hit.col);
    if (skipNextRelease_) {
        skipNextRelease_ = false;
        return;
    }
    if (columnMovedSincePress_)
        return; // the gesture moved a column, and ended on some title
    if (hit.row == 0 && (std::abs(gridPos.x() - hit.left) < kBorderZone ||
                         std::abs(gridPos.x() - hit.right) < kBorderZone))
        return; // the gesture was a column resize
    const CellHit press = CellAtPoint(pressPos_);
    if (hit.row != 0 || press.row != 0 || table_.FixedRows() < 1 || table_.RowCount() < 3)
        return;
    if (sortAllowed_ && !sortAllowed_())
        return;
    if (storedCol == table_.SortColumn()) {
        table_.SetSortDirection(table_.GetSortDirection() == SortDirection::Ascending
                                    ? SortDirection::Descending
                                    : SortDirection::Ascending);
    } else {
        table_.SetSortDirection(SortDirection::Ascending);
        table_.SetSortColumn(storedCol);
    }
    SortRowsByColumn();
}

void TReportGrid::HeaderDoubleClick(QPoint gridPos) {
    const CellHit hit = CellAtPoint(gridPos);
    if (hit.row != 0 || hit.col < 0)
        return;
    if (std::abs(gridPos.x() - hit.left) < kBorderZone) {
        skipNextRelease_ = true;
        if (hit.col - 1 >= table_.FixedCols())
            table_.FitColumnWidth(hit.col - 1, false);
    } else if (std::abs(gridPos.x() - hit.right) < kBorderZone && hit.col >= table_.FixedCols()) {
        skipNextRelease_ = true;
        table_.FitColumnWidth(hit.col, false);
    }
}

void TReportGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        RememberPress(viewport()->mapTo(this, event->position().toPoint()));
    QTableView::mousePressEvent(event);
}

void TReportGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        SortOnHeaderRelease(viewport()->mapTo(this, event->position().toPoint()));
}

void TReportGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        RememberPress(viewport()->mapTo(this, event->position().toPoint()));
    QTableView::mouseDoubleClickEvent(event);
}

// ---- keys ----------------------------------------------------------------------------------

QItemSelectionModel::SelectionFlags TReportGrid::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    // Shift+Ctrl+Home and Shift+Ctrl+End extend the selection to the first or last cell; Qt's
    // view only moves the current cell when Ctrl is held.
    if (event != nullptr && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
        if ((key->modifiers() & both) == both &&
            (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            const QKeyEvent shiftOnly(QEvent::KeyPress, key->key(),
                                      key->modifiers() & ~Qt::ControlModifier);
            return QTableView::selectionCommand(index, &shiftOnly);
        }
    }
    return QTableView::selectionCommand(index, event);
}

void TReportGrid::keyPressEvent(QKeyEvent* event) {
    switch (ClipboardKeyOf(*event)) {
    case ClipboardKey::Copy:
    case ClipboardKey::Cut: // no cell can be edited, so cutting leaves the cells as they are
        CopyToClipboard();
        event->accept();
        return;
    case ClipboardKey::Paste:          // no cell can be edited
    case ClipboardKey::InsertOrDelete: // rows are neither inserted nor deleted
        event->accept();
        return;
    case ClipboardKey::None:
        break;
    }
    QTableView::keyPressEvent(event);
}

// ---- keeping the view in step with the table ---------------------------------------------

void TReportGrid::updateGeometries() {
    QTableView::updateGeometries();
    const int clientWidth =
        (verticalHeader()->isHidden() ? 0 : verticalHeader()->width()) + viewport()->width();
    if (clientWidth != table_.ClientWidth() && isVisible())
        table_.SetClientWidth(clientWidth);
}

void TReportGrid::SyncHeadersShown() {
    horizontalHeader()->setHidden(model_->HeaderRows() == 0);
    verticalHeader()->setHidden(model_->HeaderCols() == 0);
}

void TReportGrid::SyncColumnWidths() {
    const bool wasSyncing = syncing_;
    syncing_ = true;
    QHeaderView* h = horizontalHeader();
    const int headerCols = model_->HeaderCols();
    for (int section = 0; section < h->count(); ++section) {
        const int want = table_.ColWidth(model_->ShownColOf(section)) + ReportTable::kGridLineWidth;
        if (h->sectionSize(section) != want)
            h->resizeSection(section, want);
    }
    if (headerCols > 0 && verticalHeader()->width() != verticalHeader()->sizeHint().width())
        QTableView::updateGeometries();
    syncing_ = wasSyncing;
}

void TReportGrid::SyncRowHeights(int firstRow, int lastRow) {
    const bool wasSyncing = syncing_;
    syncing_ = true;
    if (model_->HeaderRows() > 0 && firstRow < model_->HeaderRows() &&
        horizontalHeader()->height() != horizontalHeader()->sizeHint().height())
        QTableView::updateGeometries();
    QHeaderView* v = verticalHeader();
    const int first = std::max(model_->ModelRowOf(firstRow), 0);
    const int last = std::min(model_->ModelRowOf(lastRow), v->count() - 1);
    if (first <= last) {
        // Without updates the header skips its per-section repaint bookkeeping, which makes
        // resizing 100,000 rows one by one cost next to nothing.
        const bool many = last - first > 64;
        const bool updates = v->updatesEnabled();
        if (many)
            v->setUpdatesEnabled(false);
        bool changed = false;
        for (int section = first; section <= last; ++section) {
            const int want =
                table_.RowHeight(model_->TableRowOf(section)) + ReportTable::kGridLineWidth;
            if (v->sectionSize(section) != want) {
                v->resizeSection(section, want);
                changed = true;
            }
        }
        if (many)
            v->setUpdatesEnabled(updates);
        if (changed)
            viewport()->update();
    }
    syncing_ = wasSyncing;
}

void TReportGrid::SyncAll() {
    SyncHeadersShown();
    SyncColumnWidths();
    SyncRowHeights(0, table_.RowCount() - 1);
    QTableView::updateGeometries();
    SyncSelectionFromTable();
    if (corner_)
        corner_->update();
}

void TReportGrid::SyncSelectionFromTable() {
    if (syncing_)
        return;
    syncing_ = true;
    const GridRect& s = table_.Selection();
    const QModelIndex topLeft =
        model_->index(model_->ModelRowOf(s.top), model_->ModelColOf(s.left));
    const QModelIndex bottomRight =
        model_->index(model_->ModelRowOf(s.bottom), model_->ModelColOf(s.right));
    const QModelIndex current = model_->index(model_->ModelRowOf(table_.CurrentRow()),
                                              model_->ModelColOf(table_.CurrentCol()));
    if (current.isValid())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    if (topLeft.isValid() && bottomRight.isValid())
        selectionModel()->select(QItemSelection(topLeft, bottomRight),
                                 QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void TReportGrid::TakeSelectionFromView() {
    if (syncing_)
        return;
    const QModelIndex current = selectionModel()->currentIndex();
    const QItemSelection selection = selectionModel()->selection();
    GridRect rect;
    if (selection.isEmpty()) {
        if (!current.isValid())
            return;
        rect = GridRect{current.column(), current.row(), current.column(), current.row()};
    } else {
        rect = GridRect{selection.front().left(), selection.front().top(),
                        selection.front().right(), selection.front().bottom()};
        for (const QItemSelectionRange& range : selection) {
            rect.left = std::min(rect.left, range.left());
            rect.top = std::min(rect.top, range.top());
            rect.right = std::max(rect.right, range.right());
            rect.bottom = std::max(rect.bottom, range.bottom());
        }
    }
    const int hc = model_->HeaderCols(), hr = model_->HeaderRows();
    rect = GridRect{rect.left + hc, rect.top + hr, rect.right + hc, rect.bottom + hr};
    const int currentCol = current.isValid() ? current.column() + hc : rect.left;
    const int currentRow = current.isValid() ? current.row() + hr : rect.top;
    syncing_ = true;
    table_.SetSelection(rect, currentCol, currentRow);
    syncing_ = false;
}

void TReportGrid::OnSectionResized(int logical, int, int newSize) {
    if (syncing_)
        return;
    table_.SetColWidth(model_->ShownColOf(logical), newSize - ReportTable::kGridLineWidth);
}

void TReportGrid::OnColumnDragged(int, int oldVisual, int newVisual) {
    if (syncing_)
        return;
    // The table moves the cells; the header goes back to showing section i at position i.
    columnMovedSincePress_ = true;
    syncing_ = true;
    horizontalHeader()->moveSection(newVisual, oldVisual);
    syncing_ = false;
    table_.MoveColumn(model_->ShownColOf(oldVisual), model_->ShownColOf(newVisual));
}

void TReportGrid::OnRowDragged(int, int oldVisual, int newVisual) {
    if (syncing_)
        return;
    syncing_ = true;
    verticalHeader()->moveSection(newVisual, oldVisual);
    syncing_ = false;
    table_.MoveRow(model_->TableRowOf(oldVisual), model_->TableRowOf(newVisual));
}

} // namespace kolmaro
