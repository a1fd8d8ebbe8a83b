#pragma once
#include "locale/RegionalSettings.h"
#include "table/ColumnOrder.h"
#include "table/ReportTable.h"

#include <optional>

namespace kolmaro {

// The table's partition sort of whole rows by one stored column. Rows are exchanged with all
// their stored columns (hidden ones too) and their heights, and the current row is followed.
// The sort is not stable: rows whose cells compare equal end up in no promised order.
class RowSorter {
public:
    RowSorter(ReportTable& table, const RegionalSettings& settings, bool autoFormat = true);
    RowSorter(const RowSorter&) = delete;
    RowSorter& operator=(const RowSorter&) = delete;

    // Sorts rows first .. last inclusive in the table's sort direction, under the order
    // ColumnOrder gives the column's cells in those rows.
    void QuickSortRows(int column, int first, int last);
    // Exchanges two rows as the sort does, following the current row.
    void SwapRows(int a, int b);

    // Tells the table's listener that rows first .. last may have changed places.
    void TellRowsChanged(int first, int last);

    // Where the row that was current when the sorter was made is now.
    int SavedCurrentRow() const { return savedCurrentRow_; }
    // Rows exchanged so far, and the deepest nesting of the sort's partition steps.
    long long Swaps() const { return swaps_; }
    int MaxDepth() const { return maxDepth_; }

private:
    // The order of the cells in rows first_ .. while a sort runs; kHeld is the pivot.
    int Compare(std::size_t a, std::size_t b) const { return order_->Compare(a, b); }
    std::size_t Place(int row) const { return static_cast<std::size_t>(row - first_); }
    void SortPart(int first, int last);
    // One partition step of rows first .. last; leaves the two parts' inner ends in i and j.
    void Partition(int first, int last, int& i, int& j);

    ReportTable& table_;
    const RegionalSettings& settings_;
    bool autoFormat_;
    std::optional<ColumnOrder> order_;
    int first_ = 0;
    int direction_ = 1;
    int savedCurrentRow_;
    long long swaps_ = 0;
    int depth_ = 0;
    int maxDepth_ = 0;
};

// Sorts the table's data rows by its sort column in its sort direction; the fixed rows stay, and
// the current row follows its record (a range selection then collapses onto the current cell).
void SortRowsByColumn(ReportTable& table, const RegionalSettings& settings);

} // namespace kolmaro
