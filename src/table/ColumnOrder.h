#pragma once
#include "locale/RegionalSettings.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace kolmaro {

// How a text looks to the sort when it reads a cell as a number.
enum class NumberTextClass { IntegerLike, DecimalLike, Other };

// Whether `text` is made of digits and "-" only (integer-like), also of the locale's thousands and
// decimal separators in plausible places (decimal-like), or neither.
NumberTextClass ClassifyNumberText(std::string_view text, const RegionalSettings& settings);

// The value of a date with an optional time as the report writes it: the short date format with
// the date separator, then optionally blanks and a time in the long time format (a shorter time,
// a 24-hour time and the AM/PM text before or after the time are read too), or nullopt.
std::optional<DateTimeValue> ReadDateTimeText(std::string_view text,
                                              const RegionalSettings& settings);

// What a header sort reads the cells of one column as, decided once for the whole column.
enum class ColumnKind { Number, DateTime, Text };

// The order a header sort puts one column's cells in, one consistent order whatever the column
// holds. When every cell but the empty ones and the report's "Never" reads as a number, the
// column is ordered by value, else when every such cell reads as a date, by date and time (cells
// of equal value compare equal); either way those blank cells come before every value, ordered by
// their bytes among themselves. Any other column (or every column, without auto format) is text:
// plain ASCII is ordered by its bytes (capitals first); a column holding any other letter by the
// collation of the settings' locale without regard to case, and texts that collate equal by their
// bytes, so only equal texts compare equal.
class ColumnOrder {
public:
    // The place Compare reads as the held copy of a cell's key.
    static constexpr std::size_t kHeld = std::numeric_limits<std::size_t>::max();

    // Reads every cell once. The texts must outlive the order and stay unchanged.
    ColumnOrder(const std::vector<std::string_view>& cells, const RegionalSettings& settings,
                bool autoFormat = true);
    ~ColumnOrder();
    ColumnOrder(ColumnOrder&&) noexcept;
    ColumnOrder& operator=(ColumnOrder&&) noexcept;

    ColumnKind Kind() const { return kind_; }
    std::size_t Size() const;
    // Order (-1, 0, +1) of cell a against cell b; either may be kHeld.
    int Compare(std::size_t a, std::size_t b) const;
    // Exchanges the keys of two cells, as a sort exchanges their rows.
    void Swap(std::size_t a, std::size_t b);
    // Makes cell a's key the held one, which stays whatever swaps follow.
    void Hold(std::size_t a);

private:
    struct Key;
    const Key& KeyAt(std::size_t a) const;

    ColumnKind kind_ = ColumnKind::Text;
    std::vector<Key> keys_;          // in the cells' first order, never moved
    std::vector<std::size_t> keyOf_; // the key of the cell now in each place
    std::size_t held_ = 0;           // the key Hold chose
};

} // namespace kolmaro
