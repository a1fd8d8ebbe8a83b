#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kolmaro::test {

using TextRows = std::vector<std::vector<std::string>>;

struct SheetContent {
    std::string name;
    TextRows rows;
    // The cell data types openpyxl met ("s" for strings); empty for LibreOffice.
    std::set<std::string> cellTypes;
};

struct WorkbookContent {
    std::vector<SheetContent> sheets;
    // Why the workbook could not be read; empty when it was.
    std::string error;
};

// How a sheet looks, as openpyxl reads it.
struct SheetLayout {
    std::string name;
    // The top-left cell of the pane that scrolls ("A2": the first row stays); "" when none.
    std::string frozenAt;
    // The columns given a width, by letter, with the width as stored.
    std::map<std::string, double> columnWidths;
    std::set<std::string> boldCells;
};

struct WorkbookLayout {
    std::vector<SheetLayout> sheets;
    // Why the workbook could not be read; empty when it was.
    std::string error;
};

// The workbook's sheets as openpyxl reads them, through Debian's Python.
WorkbookContent ReadWithOpenpyxl(const std::string& path);

// The looks of the workbook's sheets as openpyxl reads them.
WorkbookLayout ReadLayoutWithOpenpyxl(const std::string& path);

// The workbook's sheets as LibreOffice converts them to CSV, one file per sheet; formulas would
// come out as their results, so a text that arrives as typed was stored as text.
WorkbookContent ReadWithLibreOffice(const std::string& path);

// The rows without the empty cells at the end of each row and the empty rows at the end: readers
// differ in how far they pad a sheet.
TextRows Trimmed(TextRows rows);

} // namespace kolmaro::test
