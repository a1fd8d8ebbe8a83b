#include "export/WorksheetFile.h"

#include "base/CursorControl.h"
#include "table/EReportGridError.h"
#include "table/ReportTable.h"

namespace kolmaro {

using namespace automation;

ReportValueBlock::ReportValueBlock(const ReportTable& table)
    : table_(table), rows_(table.RowCount()) {
    for (int d = 0; d < table.ColCount(); ++d)
        storedColumns_.push_back(table.StoredColumnOf(d));
}

std::string_view ReportValueBlock::Text(int row, int column, std::string& scratch) const {
    const std::string& text = table_.Cell(storedColumns_[static_cast<std::size_t>(column)], row);
    if (text.find('\r') == std::string::npos)
        return text;
    scratch.clear();
    for (char c : text)
        if (c != '\r')
            scratch += c;
    return scratch;
}

std::string WorksheetColumnName(int column) {
    std::string name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

std::string WorksheetRangeText(int rows, int columns) {
    return "A1:" + WorksheetColumnName(columns) + std::to_string(rows);
}

void WriteWorksheetFile(const ReportTable& table, const std::string& fileName,
                        const std::string& sheetName, CursorControl& cursor,
                        const ServerStarter& startServer) {
    cursor.SetHourglass();
    struct ArrowAtTheEnd {
        CursorControl& cursor;
        ~ArrowAtTheEnd() { cursor.SetArrow(); }
    } arrowAtTheEnd{cursor};

    std::unique_ptr<Application> application;
    try {
        application = startServer ? startServer("excel.application") : nullptr;
    } catch (...) {
        application = nullptr;
    }
    if (!application)
        throw EReportGridError("Excel OLE server not found");
    // A server whose work failed half-way is told to quit as well, so it keeps nothing of it.
    // Declared after the application and before every other reference, so those are released
    // first.
    struct QuitOnFailure {
        Application& application;
        bool quit = false;
        ~QuitOnFailure() {
            if (quit)
                return;
            try {
                application.Quit();
            } catch (...) {
                // The failure on the way here is the one to report.
            }
        }
    } quitOnFailure{*application};
    std::unique_ptr<Workbook> workbook = application->WorkBooks()->Add();

    std::unique_ptr<Worksheet> worksheet;
    if (sheetName.empty()) {
        worksheet = workbook->WorkSheets()->Add();
    } else {
        const int count = workbook->Sheets()->Count();
        for (int i = 1; i <= count; ++i) {
            std::unique_ptr<Worksheet> sheet = workbook->Sheets()->Item(i);
            if (sheet->Name() == sheetName)
                worksheet = std::move(sheet);
        }
        if (!worksheet) {
            worksheet = workbook->WorkSheets()->Add();
            worksheet->SetName(sheetName);
        }
    }

    const ReportValueBlock block(table);
    worksheet->Range(WorksheetRangeText(block.Rows(), block.Columns()))->SetValue(block);
    workbook->SaveAs(fileName);
    worksheet.reset();
    workbook.reset();
    quitOnFailure.quit = true;
    application->Quit();
}

void WriteWorksheetFile(const ReportTable& table, const std::string& fileName,
                        const std::string& sheetName) {
    NoCursor cursor;
    WriteWorksheetFile(table, fileName, sheetName, cursor, CreateAutomationObject);
}

} // namespace kolmaro
