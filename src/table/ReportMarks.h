#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

#include "table/ReportTable.h"

namespace kolmaro {

enum class CellMark { None, Added, Changed };

// Marks on the report's cells, each with the words that explain it. They are found by the row's
// member (the text of its UserID cell) and the column's title, never by position, so a mark
// stays on its cell while rows are sorted and columns hidden or moved.
class ReportMarks {
public:
    struct Mark {
        CellMark kind = CellMark::None;
        const std::string* tip = nullptr; // null without a mark
    };

    // Every cell of the member's row is marked Added with `tip`.
    void MarkRow(const std::string& member, std::string tip);
    // The member's cell under `columnTitle` is marked Changed; a second tip for the same cell
    // goes on a line of its own.
    void MarkCell(const std::string& member, const std::string& columnTitle,
                  const std::string& tip);
    bool Empty() const { return rows_.empty(); }

    Mark At(std::string_view member, std::string_view columnTitle) const;
    // The mark of a cell of `table` by stored column and row: its row's member is the text in
    // the column titled UserID, its column is the title in row 0.
    Mark At(const ReportTable& table, int storedCol, int row) const;

private:
    struct RowMarks {
        std::string addedTip;                                 // empty unless the row was added
        std::unordered_map<std::string, std::string> changed; // by column title
    };
    std::unordered_map<std::string, RowMarks> rows_;
};

} // namespace kolmaro
