#pragma once
#include <string>

namespace kolmaro {

class ReportTable;

// Writes the table's shown columns into a workbook file as one worksheet named `sheetName`;
// raises EReportGridError when that cannot be done.
void WriteWorksheetFile(const ReportTable& table, const std::string& fileName,
                        const std::string& sheetName);

} // namespace kolmaro
