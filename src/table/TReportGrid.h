#pragma once
#include "table/GridPainting.h"
#include "table/ReportGridModel.h"
#include "table/ReportTable.h"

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

    // How a cell of the table is drawn: fixed or normal, selected or not.
    CellLook LookOf(bool fixed, bool selected) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
    void RepaintFixedColumn(int firstModelRow, int lastModelRow);
    void PaintCorner();

    ReportTable table_;
    QFont cellFont_;
    QFont fixedFont_;
    QtTextMeasurer measurer_;
    std::unique_ptr<Listener> listener_;
    ReportGridModel* model_ = nullptr;
    QWidget* corner_ = nullptr;

    QPointer<QWidget> owner_;
    std::function<void()> ownerResizeHandler_;

    // Set while this class itself changes the view, so the view's signals are not taken back
    // into the table.
    bool syncing_ = false;
};

} // namespace kolmaro
