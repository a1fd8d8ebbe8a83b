#pragma once
#include "locale/RegionalSettings.h"
#include "table/ReportTable.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kolmaro {

class CellReading;

// How a text looks to the sort when it picks the number rule.
enum class NumberTextClass { IntegerLike, DecimalLike, Other };

// Whether `text` is made of digits and "-" only (integer-like), also of the locale's thousands and
// decimal separators in plausible places (decimal-like), or neither.
NumberTextClass ClassifyNumberText(std::string_view text, const RegionalSettings& settings);

// The value of a date with an optional time as the report writes it: the short date format with
// the date separator, then optionally blanks and a time in the long time format (a shorter time,
// a 24-hour time and the AM/PM text before or after the time are read too), or nullopt.
std::optional<DateTimeValue> ReadDateTimeText(std::string_view text,
                                              const RegionalSettings& settings);

// Order of two cell texts (-1, 0, +1) under the rule the first one picks: number, date-time or,
// also when autoFormat is off, byte-wise text.
int CompareCellTexts(std::string_view a, std::string_view b, const RegionalSettings& settings,
                     bool autoFormat = true);

// The table's partition sort of whole rows by one stored column. Rows are exchanged with all
// their stored columns (hidden ones too) and their heights, and the current row is followed.
class RowSorter {
public:
    // The position CompareRowsInColumn reads as the copy of the pivot row.
    static constexpr int kPivotRow = -1;

    RowSorter(ReportTable& table, const RegionalSettings& settings, bool autoFormat = true);
    ~RowSorter();
    RowSorter(const RowSorter&) = delete;
    RowSorter& operator=(const RowSorter&) = delete;

    // Order of rowA's cell against rowB's in the stored column, by the rule rowA's cell picks.
    int CompareRowsInColumn(int column, int rowA, int rowB) const;
    // Sorts rows first .. last inclusive in the table's sort direction.
    void QuickSortRows(int column, int first, int last);
    // Exchanges two rows as the sort does, following the current row.
    void SwapRows(int a, int b);

    // Tells the table's listener that rows first .. last may have changed places.
    void TellRowsChanged(int first, int last);

    // Where the row that was current when the sorter was made is now.
    int SavedCurrentRow() const { return savedCurrentRow_; }
    // Rows exchanged so far, and the deepest nesting of QuickSortRows calls.
    long long Swaps() const { return swaps_; }
    int MaxDepth() const { return maxDepth_; }

private:
    const std::string& CellOf(int column, int row) const;
    // One partition step of rows first .. last; leaves the two parts' inner ends in i and j.
    void Partition(int column, int first, int last, int& i, int& j);

    ReportTable& table_;
    const RegionalSettings& settings_;
    bool autoFormat_;
    std::string pivot_;
    mutable std::unique_ptr<CellReading> pivotReading_; // made on the first comparison of a step
    int savedCurrentRow_;
    long long swaps_ = 0;
    int depth_ = 0;
    int maxDepth_ = 0;
};

// Sorts the table's data rows by its sort column in its sort direction; the fixed rows stay, and
// the current row follows its record (a range selection then collapses onto the current cell).
void SortRowsByColumn(ReportTable& table, const RegionalSettings& settings);

} // namespace kolmaro
