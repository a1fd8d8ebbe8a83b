#pragma once
#include "table/ReportMarks.h"
#include "table/ReportTable.h"

#include <QAbstractTableModel>

namespace kolmaro {

// The Qt model over a ReportTable's normal cells, reading the texts where they are stored.
// The first fixed row and column are not model cells: they are the header sections (see
// HeaderRows / HeaderCols). Cell changes are gathered and reported once per event-loop turn.
class ReportGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportGridModel(ReportTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // 1 while the table has a fixed row (row 0 then draws as the horizontal header), else 0.
    int HeaderRows() const { return table_.FixedRows() > 0 ? 1 : 0; }
    // 1 while the table has a fixed column (shown column 0 draws as the vertical header).
    int HeaderCols() const { return table_.FixedCols() > 0 ? 1 : 0; }
    int TableRowOf(int modelRow) const { return modelRow + HeaderRows(); }
    int ShownColOf(int modelCol) const { return modelCol + HeaderCols(); }
    int ModelRowOf(int tableRow) const { return tableRow - HeaderRows(); }
    int ModelColOf(int shownCol) const { return shownCol - HeaderCols(); }
    // Text of the cell at a model index.
    const std::string& CellAt(const QModelIndex& index) const;

    // The marks the cells show from now on, as their background (Qt::BackgroundRole) and tooltip
    // (Qt::ToolTipRole), the fixed column's through headerData; empty marks show none.
    void SetMarks(ReportMarks marks);
    const ReportMarks& Marks() const { return marks_; }

    // Rows whose texts changed; reported by FlushChanges, which runs on the next event-loop turn.
    void NoteCellsChanged(int firstRow, int lastRow);
    // Reports the gathered cell changes now.
    void FlushChanges();
    void BeginRowCountChange(int oldCount, int newCount);
    void EndRowCountChange();
    void BeginColCountChange(int oldCount, int newCount);
    void EndColCountChange();
    void BeginLayoutReset();
    void EndLayoutReset();

signals:
    // Cell texts of the table's row 0 changed (the corner cell among them).
    void HeaderRowChanged();
    // Texts of the fixed column may have changed in these model rows. Sent instead of
    // headerDataChanged, on which a header view repaints all of itself and its window: a report
    // writing 100,000 rows must only repaint the rows on screen.
    void FixedColumnChanged(int firstModelRow, int lastModelRow);

private:
    enum class Pending { None, InsertRows, RemoveRows, InsertColumns, RemoveColumns, Reset };

    // The role's value for the mark of the table's cell.
    QVariant MarkData(int storedCol, int tableRow, int role) const;

    ReportTable& table_;
    ReportMarks marks_;
    Pending pending_ = Pending::None;
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
    bool flushQueued_ = false;
};

} // namespace kolmaro
