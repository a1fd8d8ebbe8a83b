#include "table/SortRows.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace kolmaro {

RowSorter::RowSorter(ReportTable& table, const RegionalSettings& settings, bool autoFormat)
    : table_(table), settings_(settings), autoFormat_(autoFormat),
      savedCurrentRow_(table.CurrentRow()) {}

void RowSorter::SwapRows(int a, int b) {
    if (a == b)
        return;
    ReportTable::Row& ra = table_.rows_[static_cast<std::size_t>(a)];
    ReportTable::Row& rb = table_.rows_[static_cast<std::size_t>(b)];
    ra.swap(rb);
    if (order_ && a >= first_ && b >= first_ && Place(a) < order_->Size() &&
        Place(b) < order_->Size())
        order_->Swap(Place(a), Place(b));
    if (table_.rowHeights_.Get(a) != table_.rowHeights_.Get(b))
        table_.rowHeights_.Swap(a, b);
    if (savedCurrentRow_ == a)
        savedCurrentRow_ = b;
    else if (savedCurrentRow_ == b)
        savedCurrentRow_ = a;
    ++swaps_;
}

void RowSorter::TellRowsChanged(int first, int last) {
    if (first > last)
        return;
    table_.NotifyCells(first, last);
    table_.NotifyHeights(first, last);
}

void RowSorter::Partition(int first, int last, int& i, int& j) {
    const std::size_t pivot = ColumnOrder::kHeld;
    // The middle row's key is held, because the swaps below move the middle row away.
    order_->Hold(Place(first + (last - first) / 2));
    i = first;
    j = last;
    do {
        while (Compare(pivot, Place(i)) == direction_ && i < last)
            ++i;
        while (Compare(Place(j), pivot) == direction_ && j > first)
            --j;
        if (j >= i) {
            if (j != i && Compare(Place(i), Place(j)) != 0)
                SwapRows(i, j);
            ++i;
            --j;
        }
    } while (j >= i);
}

void RowSorter::QuickSortRows(int column, int first, int last) {
    if (first < 0 || last >= static_cast<int>(table_.rows_.size()) || first >= last)
        return;
    std::vector<std::string_view> cells;
    cells.reserve(static_cast<std::size_t>(last - first + 1));
    for (int row = first; row <= last; ++row)
        cells.emplace_back(table_.Cell(column, row));
    // Swapping rows exchanges their cell vectors, so each cell's text stays where it is in memory
    // and the views follow their rows.
    order_.emplace(cells, settings_, autoFormat_);
    first_ = first;
    direction_ = table_.GetSortDirection() == SortDirection::Ascending ? 1 : -1;
    struct Done {
        std::optional<ColumnOrder>& order;
        ~Done() { order.reset(); }
    } done{order_};
    SortPart(first, last);
}

void RowSorter::SortPart(int first, int last) {
    struct Depth {
        int& depth;
        explicit Depth(int& d, int& most) : depth(++d) { most = std::max(most, d); }
        ~Depth() { --depth; }
    } depth(depth_, maxDepth_);
    while (first < last) {
        int i = 0, j = 0;
        Partition(first, last, i, j);
        // The two parts are disjoint, so their order does not change the result; taking the
        // smaller one on the stack keeps the depth below log2 of the row count whatever the data.
        if (j - first < last - i) {
            if (first < j)
                SortPart(first, j);
            first = i;
        } else {
            if (i < last)
                SortPart(i, last);
            last = j;
        }
    }
}

void SortRowsByColumn(ReportTable& table, const RegionalSettings& settings) {
    const int first = table.FixedRows();
    const int last = table.RowCount() - 1;
    RowSorter sorter(table, settings);
    // Whatever happens in the sort, the listener must hear that the rows changed.
    struct Notify {
        RowSorter& sorter;
        int first, last;
        ~Notify() { sorter.TellRowsChanged(first, last); }
    } notify{sorter, first, last};
    sorter.QuickSortRows(table.SortColumn(), first, last);
    // Whether or not the current record moved, the rows of a selected block now hold other
    // records: the block collapses onto the current cell.
    table.SetCurrentCell(table.CurrentCol(), sorter.SavedCurrentRow());
}

} // namespace kolmaro
