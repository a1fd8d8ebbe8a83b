#include "table/FindInReport.h"

#include "table/MatchExpression.h"

#include <algorithm>

namespace kolmaro {

bool ReportFinder::MatchCellText(const ReportTable& table, int col, int row) const {
    const std::string& cell = table.Cell(table.StoredColumnOf(col), row);
    if (options_.useExpressions) {
        if (options_.caseSensitive)
            return MatchExpression(text_, cell, settings_);
        return MatchExpression(upperText_, LocaleUpperCase(cell, settings_), settings_);
    }
    if (text_.empty())
        return false;
    if (options_.caseSensitive) {
        if (cell.find(text_) == std::string::npos)
            return false;
        // Equal with case implies equal without it.
        return !options_.wholeCell || cell == text_;
    }
    const std::string upperCell = LocaleUpperCase(cell, settings_);
    if (upperCell.find(upperText_) == std::string::npos)
        return false;
    return !options_.wholeCell || upperCell == upperText_;
}

bool ReportFinder::ScopeOf(const ReportTable& table, Scope& scope) const {
    if (table.ColCount() <= table.FixedCols() || table.RowCount() <= table.FixedRows())
        return false;
    scope = Scope{table.FixedCols(), table.ColCount() - 1, table.FixedRows(), table.RowCount() - 1};
    if (options_.currentColumnOnly)
        scope.firstCol = scope.lastCol = table.CurrentCol();
    if (options_.currentRowOnly)
        scope.firstRow = scope.lastRow = table.CurrentRow();
    return true;
}

FoundCell ReportFinder::Scan(const ReportTable& table, const Scope& s, FoundCell after) {
    // `after` is the cell the scan continues behind. Its line is finished even when the current
    // cell has moved away since, then the following lines are scanned up to the last one the
    // scope allows (the current row or column when the scope is one). After a miss ((-1, -1))
    // the scope starts over. The fixed row and column are passed over wherever a walk begins.
    const int fixedRows = table.FixedRows(), fixedCols = table.FixedCols();
    if (options_.rowByRow) {
        int row = after.row, col = after.col + 1;
        if (row < 0) {
            row = s.firstRow;
            col = s.firstCol;
        }
        for (; row <= s.lastRow; ++row, col = s.firstCol) {
            if (row < fixedRows)
                continue;
            for (int c = std::max(col, fixedCols); c <= s.lastCol; ++c)
                if (MatchCellText(table, c, row))
                    return FoundCell{c, row};
        }
    } else {
        int col = after.col, row = after.row + 1;
        if (col < 0) {
            col = s.firstCol;
            row = s.firstRow;
        }
        for (; col <= s.lastCol; ++col, row = s.firstRow) {
            if (col < fixedCols)
                continue;
            for (int r = std::max(row, fixedRows); r <= s.lastRow; ++r)
                if (MatchCellText(table, col, r))
                    return FoundCell{col, r};
        }
    }
    return FoundCell{};
}

FoundCell ReportFinder::SearchFirstCell(const ReportTable& table, const std::string& text,
                                        const FindOptions& options) {
    text_ = text;
    upperText_ = LocaleUpperCase(text, settings_);
    options_ = options;
    Scope scope{};
    if (!ScopeOf(table, scope))
        return FoundCell{};
    const FoundCell found = Scan(table, scope, FoundCell{});
    if (found.col >= 0)
        lastMatch_ = found;
    return found;
}

FoundCell ReportFinder::SearchNextCell(const ReportTable& table) {
    Scope scope{};
    if (!ScopeOf(table, scope))
        return FoundCell{};
    lastMatch_ = Scan(table, scope, lastMatch_);
    return lastMatch_;
}

} // namespace kolmaro
