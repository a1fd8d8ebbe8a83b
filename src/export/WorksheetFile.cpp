#include "export/WorksheetFile.h"

#include <algorithm>

#include "base/CursorControl.h"
#include "base/Utf8Text.h"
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

std::vector<int> WorksheetColumnWidths(const ValueBlock& block, int cap) {
    std::vector<int> widths(static_cast<std::size_t>(block.Columns()), 0);
    std::string scratch;
    for (int c = 0; c < block.Columns(); ++c) {
        int& widest = widths[static_cast<std::size_t>(c)];
        for (int r = 0; r < block.Rows() && widest < cap; ++r) {
            const std::string_view text = block.Text(r, c, scratch);
            int line = 0;
            for (std::size_t i = 0; i < text.size(); i += ReadUtf8Character(text, i).length) {
                line = text[i] == '\n' ? 0 : line + 1;
                widest = std::max(widest, line);
            }
        }
        widest = std::min(widest, cap);
    }
    return widths;
}

namespace {

// The title row bold and kept in view, each column as wide as its texts; all of it before the
// rows, which a server may write once and for all.
void LayOut(Worksheet& worksheet, const ValueBlock& block) {
    if (block.Rows() == 0 || block.Columns() == 0)
        return;
    worksheet.Range("A1:" + WorksheetColumnName(block.Columns()) + "1")->SetBold();
    worksheet.FreezePanes("A2");
    const std::vector<int> widths = WorksheetColumnWidths(block, kWorksheetColumnWidthCap);
    for (int c = 0; c < block.Columns(); ++c)
        if (const int width = widths[static_cast<std::size_t>(c)]; width > 0)
            worksheet.Range(WorksheetColumnName(c + 1) + "1")->SetColumnWidth(width);
}

} // namespace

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
    LayOut(*worksheet, block);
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
