#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Automation.h"

namespace kolmaro {

class CursorControl;
class ReportTable;

// The shown cells of a table, row 0 and shown column 0 included, as one block of values for a
// worksheet: every carriage return is left out, line feeds stay, nothing else changes.
class ReportValueBlock final : public automation::ValueBlock {
public:
    explicit ReportValueBlock(const ReportTable& table);
    int Rows() const override { return rows_; }
    int Columns() const override { return static_cast<int>(storedColumns_.size()); }
    std::string_view Text(int row, int column, std::string& scratch) const override;

private:
    const ReportTable& table_;
    int rows_;
    std::vector<int> storedColumns_;
};

// The name of spreadsheet column `column` (from 1): A .. Z, then AA, AB, ...
std::string WorksheetColumnName(int column);

// The range a block of `rows` x `columns` fills from A1: "A1:R40" for 40 rows of 18 columns.
std::string WorksheetRangeText(int rows, int columns);

// The widest a column is made to fit its texts, in characters.
inline constexpr int kWorksheetColumnWidthCap = 60;

// For each column of the block, the characters of its longest line of text, at most `cap`; a
// byte that starts no UTF-8 character counts as one, as it shows as one replacement character.
std::vector<int> WorksheetColumnWidths(const automation::ValueBlock& block, int cap);

// Writes the table's shown cells into one worksheet named `sheetName` of a new workbook, its
// title row bold and frozen and each column as wide as its texts, which the spreadsheet server
// saves as `fileName`, the name used as given. The cursor shows the hourglass
// meanwhile and the arrow on every way out. Raises EReportGridError "Excel OLE server not found"
// when no server starts; a failure the server reports arrives as automation::EAutomationError
// with the server's text, and ends the save there.
void WriteWorksheetFile(const ReportTable& table, const std::string& fileName,
                        const std::string& sheetName, CursorControl& cursor,
                        const automation::ServerStarter& startServer);

// The same with this platform's server and no cursor of its own (the caller shows it).
void WriteWorksheetFile(const ReportTable& table, const std::string& fileName,
                        const std::string& sheetName);

} // namespace kolmaro
