#include "table/view/ReportGridModel.h"

#include <QBrush>
#include <QMetaObject>

#include "table/view/GridPainting.h"

#include <algorithm>

namespace kolmaro {

ReportGridModel::ReportGridModel(ReportTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int ReportGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.RowCount() - HeaderRows();
}

int ReportGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.ColCount() - HeaderCols();
}

const std::string& ReportGridModel::CellAt(const QModelIndex& index) const {
    return table_.Cell(table_.StoredColumnOf(ShownColOf(index.column())), TableRowOf(index.row()));
}

QVariant ReportGridModel::MarkData(int storedCol, int tableRow, int role) const {
    const ReportMarks::Mark mark = marks_.At(table_, storedCol, tableRow);
    if (mark.kind == CellMark::None)
        return QVariant();
    if (role == Qt::BackgroundRole)
        return QBrush(MarkColor(mark.kind));
    return QString::fromStdString(*mark.tip);
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole)
        return MarkData(table_.StoredColumnOf(ShownColOf(index.column())), TableRowOf(index.row()),
                        role);
    if (role != Qt::DisplayRole)
        return QVariant();
    return QString::fromStdString(CellAt(index));
}

void ReportGridModel::SetMarks(ReportMarks marks) {
    if (marks_.Empty() && marks.Empty())
        return;
    marks_ = std::move(marks);
    const int rows = rowCount(), columns = columnCount();
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole});
    if (rows > 0 && HeaderCols() > 0)
        emit FixedColumnChanged(0, rows - 1);
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && HeaderCols() > 0 &&
        (role == Qt::BackgroundRole || role == Qt::ToolTipRole))
        return MarkData(table_.StoredColumnOf(0), TableRowOf(section), role);
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (HeaderRows() == 0)
            return QVariant();
        return QString::fromStdString(table_.Cell(table_.StoredColumnOf(ShownColOf(section)), 0));
    }
    if (HeaderCols() == 0)
        return QVariant();
    return QString::fromStdString(table_.Cell(table_.StoredColumnOf(0), TableRowOf(section)));
}

Qt::ItemFlags ReportGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // never editable
}

void ReportGridModel::NoteCellsChanged(int firstRow, int lastRow) {
    if (dirtyFirst_ < 0) {
        dirtyFirst_ = firstRow;
        dirtyLast_ = lastRow;
    } else {
        dirtyFirst_ = std::min(dirtyFirst_, firstRow);
        dirtyLast_ = std::max(dirtyLast_, lastRow);
    }
    // A report writes a row of cells between two event-loop turns; one report per turn keeps
    // that cheap however many cells change.
    if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &ReportGridModel::FlushChanges, Qt::QueuedConnection);
    }
}

void ReportGridModel::FlushChanges() {
    flushQueued_ = false;
    if (dirtyFirst_ < 0)
        return;
    const int first = dirtyFirst_, last = dirtyLast_;
    dirtyFirst_ = dirtyLast_ = -1;
    const int columns = columnCount();
    if (HeaderRows() > 0 && first < HeaderRows()) {
        if (columns > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
        emit HeaderRowChanged();
    }
    const int modelFirst = std::max(ModelRowOf(first), 0);
    const int modelLast = std::min(ModelRowOf(last), rowCount() - 1);
    if (modelFirst > modelLast)
        return;
    if (columns > 0)
        emit dataChanged(index(modelFirst, 0), index(modelLast, columns - 1), {Qt::DisplayRole});
    if (HeaderCols() > 0)
        emit FixedColumnChanged(modelFirst, modelLast);
}

void ReportGridModel::BeginRowCountChange(int oldCount, int newCount) {
    const int oldRows = oldCount - HeaderRows(), newRows = newCount - HeaderRows();
    if (newRows > oldRows) {
        pending_ = Pending::InsertRows;
        beginInsertRows(QModelIndex(), oldRows, newRows - 1);
    } else if (newRows < oldRows) {
        pending_ = Pending::RemoveRows;
        beginRemoveRows(QModelIndex(), newRows, oldRows - 1);
    }
}

void ReportGridModel::EndRowCountChange() {
    if (pending_ == Pending::InsertRows)
        endInsertRows();
    else if (pending_ == Pending::RemoveRows)
        endRemoveRows();
    pending_ = Pending::None;
}

void ReportGridModel::BeginColCountChange(int oldCount, int newCount) {
    // Columns keep their screen positions; what a position shows is reported as changed data.
    const int oldCols = oldCount - HeaderCols(), newCols = newCount - HeaderCols();
    if (newCols > oldCols) {
        pending_ = Pending::InsertColumns;
        beginInsertColumns(QModelIndex(), oldCols, newCols - 1);
    } else if (newCols < oldCols) {
        pending_ = Pending::RemoveColumns;
        beginRemoveColumns(QModelIndex(), newCols, oldCols - 1);
    }
}

void ReportGridModel::EndColCountChange() {
    if (pending_ == Pending::InsertColumns)
        endInsertColumns();
    else if (pending_ == Pending::RemoveColumns)
        endRemoveColumns();
    pending_ = Pending::None;
}

void ReportGridModel::BeginLayoutReset() {
    pending_ = Pending::Reset;
    beginResetModel();
}

void ReportGridModel::EndLayoutReset() {
    pending_ = Pending::None;
    endResetModel();
    emit HeaderRowChanged();
}

} // namespace kolmaro
