#pragma once
#include <iosfwd>
#include <string>

#include "locale/RegionalSettings.h"

namespace kolmaro {

class InPlaceFile;
class ReportTable;

// Prints the table to the PDF file `fileName` as File > Print does to a file, with the print
// settings stored in the settings file; the file is replaced only when complete. A device, a
// FIFO or a stream, opened as `inPlace`, gets the same bytes once the whole file is printed.
// Needs a QGuiApplication. False, with the reason on `err`, when it fails.
bool WriteReportPdf(const ReportTable& table, const RegionalSettings& regional,
                    const std::string& fileName, InPlaceFile* inPlace, std::ostream& err);

} // namespace kolmaro
