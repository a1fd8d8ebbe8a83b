#pragma once
#include <string>
#include <string_view>

#include "export/ExportFile.h"

class QIODevice;

namespace kolmaro {

class ReportTable;

// Appends one CSV field: "" for an empty text; a text holding a comma, a double quote, CR or LF
// between double quotes with its inner quotes doubled and the CR of each CR LF dropped; any
// other text as it is. Bytes that are not UTF-8 become U+FFFD.
void AppendCsvField(std::string& line, std::string_view text);

// Writes every row of the table, header row and fixed column included, as comma-separated
// fields of the shown columns in screen order, each line ended by CR LF, as UTF-8 without a
// byte-order mark. `progress` is told after each row. Returns false when progress asked to
// stop; raises EExportWriteError when the device refuses bytes.
bool WriteCsv(const ReportTable& table, QIODevice& device, const ExportProgress& progress = {});

// WriteCsv into a file that is replaced only when it is complete (WriteFileAtomically).
bool WriteCsvFile(const ReportTable& table, const std::string& fileName,
                  const ExportProgress& progress = {});

} // namespace kolmaro
