#pragma once
#include "table/FindInReport.h"
#include "table/ReportTable.h"
#include "table/view/GridPainting.h"
#include "table/view/ReportGridModel.h"

#include "locale/RegionalSettings.h"

#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>

namespace kolmaro {

// The report grid: a ReportTable shown through a Qt table view. Row 0 is drawn as the header
// row and column 0 as the fixed column, both staying in place while the rest scrolls. Every rule
// lives in the ReportTable; this class turns events into calls on it and draws what it holds.
class TReportGrid : public QTableView {
    Q_OBJECT
public:
    explicit TReportGrid(QWidget* parent = nullptr, const ReportTableSettings& settings =
                                                        ReportTableSettings::MainWindowSettings());
    ~TReportGrid() override;

    ReportTable& Table() { return table_; }
    const ReportTable& Table() const { return table_; }
    ReportGridModel& Model() const { return *model_; }

    // Font of the normal cells and of the fixed cells.
    const QFont& CellFont() const { return cellFont_; }
    const QFont& FixedFont() const { return fixedFont_; }

    // The owner window's own resize handler: run on each resize of the window, before the last
    // column is stretched. Whatever it throws is discarded.
    void SetOwnerResizeHandler(std::function<void()> handler);

    // Puts the selected block's text on the clipboard.
    void CopyToClipboard();

    // How a cell of the table is drawn: fixed or normal, selected or not, and with its mark.
    CellLook LookOf(bool fixed, bool selected, CellMark mark = CellMark::None) const;

    // The regional settings the sort's number and date-time rules and Find read; the user's
    // locale until set.
    void SetRegionalSettings(const RegionalSettings& settings) {
        regional_ = settings;
        finder_.SetRegionalSettings(settings);
    }
    const RegionalSettings& Regional() const { return regional_; }

    // The Find commands' text, options and last match; they live as long as the grid.
    ReportFinder& Finder() { return finder_; }

    // Asked before a header click sorts; while it answers false the click neither sorts nor
    // changes the direction. Without one every qualifying click sorts.
    void SetSortAllowed(std::function<bool()> allowed) { sortAllowed_ = std::move(allowed); }

    // Sorts the data rows by the sort column and direction with repainting suspended.
    void SortRowsByColumn();
    // Paint requests are dropped from the first call until the matching ResumeRepaint, which
    // then repaints the whole grid once.
    void SuspendRepaint();
    void ResumeRepaint();
    bool RepaintSuspended() const { return repaintSuspended_ > 0; }

    // Pointer events of the grid's parts (cells, headers, corner) in the grid's own coordinates.
    // A left press or double-click remembers where it was; a left release completes a header
    // click, which sorts unless it was a column resize.
    void RememberPress(QPoint gridPos);
    void SortOnHeaderRelease(QPoint gridPos);
    // A double-click within 4 pixels of a title's edge fits that column and keeps the next
    // release from sorting.
    void HeaderDoubleClick(QPoint gridPos);
    // Whether a point of the grid lies within 4 pixels of the right edge of the fixed column's
    // title, where a drag resizes the fixed column.
    bool AtFixedColumnBorder(QPoint gridPos) const;

    // The cell (shown column, row) at a point of the grid with the x range it is drawn in;
    // column and row are -1 outside all cells.
    struct CellHit {
        int col = -1;
        int row = -1;
        int left = 0;
        int right = 0;
    };
    CellHit CellAtPoint(QPoint gridPos) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    class Listener;
    friend class Listener;

    void HookOwnerWindow();
    void SyncHeadersShown();
    void SyncColumnWidths();
    void SyncRowHeights(int firstRow, int lastRow);
    void SyncAll();
    void SyncSelectionFromTable();
    void TakeSelectionFromView();
    void OnSectionResized(int logical, int oldSize, int newSize);
    void OnColumnDragged(int logical, int oldVisual, int newVisual);
    void OnRowDragged(int logical, int oldVisual, int newVisual);
    bool CornerMouseEvent(QEvent* event);
    void RepaintFixedColumn(int firstModelRow, int lastModelRow);
    void PaintCorner();

public:
    // Draws the sort direction glyph after a title when its column is the sort column.
    void PaintSortGlyph(QPainter& painter, const QRect& titleRect, int shownCol,
                        const std::string& title) const;

private:
    ReportTable table_;
    QFont cellFont_;
    QFont fixedFont_;
    QtTextMeasurer measurer_;
    std::unique_ptr<Listener> listener_;
    ReportGridModel* model_ = nullptr;
    QWidget* corner_ = nullptr;

    QPointer<QWidget> owner_;
    std::function<void()> ownerResizeHandler_;

    RegionalSettings regional_;
    ReportFinder finder_{regional_};
    std::function<bool()> sortAllowed_;
    int repaintSuspended_ = 0;
    QPoint pressPos_{-1, -1};
    // Set by a double-click on a title's border, so the release that ends it does not sort.
    bool skipNextRelease_ = false;
    // Set when a title was dragged to another place, so the release that ends the drag does not
    // sort.
    bool columnMovedSincePress_ = false;
    // A drag of the fixed column's border: where it started and the width it started from.
    struct FixedColumnResize {
        bool active = false;
        int startX = 0;
        int startWidth = 0;
    } fixedResize_;

    // Set while this class itself changes the view, so the view's signals are not taken back
    // into the table.
    bool syncing_ = false;
};

} // namespace kolmaro
