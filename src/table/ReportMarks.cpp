#include "table/ReportMarks.h"

#include "table/ReportColumns.h"

namespace kolmaro {

void ReportMarks::MarkRow(const std::string& member, std::string tip) {
    rows_[member].addedTip = std::move(tip);
}

void ReportMarks::MarkCell(const std::string& member, const std::string& columnTitle,
                           const std::string& tip) {
    std::string& text = rows_[member].changed[columnTitle];
    if (!text.empty())
        text += '\n';
    text += tip;
}

ReportMarks::Mark ReportMarks::At(std::string_view member, std::string_view columnTitle) const {
    const auto row = rows_.find(std::string(member));
    if (row == rows_.end())
        return {};
    if (!row->second.addedTip.empty())
        return {CellMark::Added, &row->second.addedTip};
    const auto cell = row->second.changed.find(std::string(columnTitle));
    if (cell == row->second.changed.end())
        return {};
    return {CellMark::Changed, &cell->second};
}

ReportMarks::Mark ReportMarks::At(const ReportTable& table, int storedCol, int row) const {
    if (rows_.empty() || row < table.FixedRows())
        return {};
    // Moving a column moves its title with its cells, so the member's column is found by title.
    const int stored = table.ColCount() + table.ConcealedCount();
    for (int c = 0; c < stored; ++c)
        if (table.Cell(c, 0) == kReportColumnTitles[0])
            return At(table.Cell(c, row), table.Cell(storedCol, 0));
    return {};
}

} // namespace kolmaro
