#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// The object model of a spreadsheet application driven by automation: the application, its
// workbooks, a workbook's sheets, a range of cells that takes a block of values, SaveAs and Quit.
// Every object handed out is a reference owned by the caller; releasing it (destroying the
// pointer) is all the clean-up a caller owes, in any order, also after a failure.
namespace kolmaro::automation {

// A failure reported by the server; the message is the server's own text.
class EAutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A rectangular block of texts, first index row, second index column, both from 0.
class ValueBlock {
public:
    virtual ~ValueBlock() = default;
    virtual int Rows() const = 0;
    virtual int Columns() const = 0;
    // The text of element [row, column]. The view stays valid until the next call; it may point
    // into `scratch`, which the caller keeps for that purpose.
    virtual std::string_view Text(int row, int column, std::string& scratch) const = 0;
};

// A range of cells of one worksheet.
class CellRange {
public:
    virtual ~CellRange() = default;
    // Fills the range from the block, row by row; the block has the range's size.
    virtual void SetValue(const ValueBlock& block) = 0;
    // Sets the range's font bold: Font.Bold. On a sheet written from top to bottom, before the
    // range's rows are written.
    virtual void SetBold() = 0;
    // Sets the width of every column the range spans, in characters: Columns.ColumnWidth.
    virtual void SetColumnWidth(double characters) = 0;
};

class Worksheet {
public:
    virtual ~Worksheet() = default;
    virtual std::string Name() const = 0;
    virtual void SetName(const std::string& name) = 0;
    // The range named in A1 notation, "A1:R40" or a single cell such as "B7".
    virtual std::unique_ptr<CellRange> Range(const std::string& reference) = 0;
    // Freezes the panes at a cell such as "A2": the rows above it and the columns left of it
    // stay in view while the rest scrolls.
    virtual void FreezePanes(const std::string& cell) = 0;
};

// A workbook's sheets, numbered from 1 in their order in the workbook.
class SheetCollection {
public:
    virtual ~SheetCollection() = default;
    virtual int Count() const = 0;
    // Sheet `number`, 1 .. Count().
    virtual std::unique_ptr<Worksheet> Item(int number) = 0;
    // A new worksheet, with a name the server chooses.
    virtual std::unique_ptr<Worksheet> Add() = 0;
};

class Workbook {
public:
    virtual ~Workbook() = default;
    virtual std::unique_ptr<SheetCollection> WorkSheets() = 0;
    virtual std::unique_ptr<SheetCollection> Sheets() = 0;
    // Writes the workbook to the file, the name used as given.
    virtual void SaveAs(const std::string& fileName) = 0;
};

class WorkbookCollection {
public:
    virtual ~WorkbookCollection() = default;
    virtual std::unique_ptr<Workbook> Add() = 0;
};

class Application {
public:
    virtual ~Application() = default;
    virtual std::unique_ptr<WorkbookCollection> WorkBooks() = 0;
    // Ends the server; workbooks not saved are discarded.
    virtual void Quit() = 0;
};

// Starts the server registered under a programmatic identifier; nullptr when there is none or it
// cannot be started.
using ServerStarter = std::function<std::unique_ptr<Application>(const std::string& progId)>;

// The servers of this platform: "excel.application" (in any letter case) is the in-process
// workbook writer. nullptr for any other identifier or when the server cannot start.
std::unique_ptr<Application> CreateAutomationObject(const std::string& progId);

} // namespace kolmaro::automation
