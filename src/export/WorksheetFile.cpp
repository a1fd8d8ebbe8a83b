#include "export/WorksheetFile.h"

#include "table/EReportGridError.h"

namespace kolmaro {

void WriteWorksheetFile(const ReportTable&, const std::string&, const std::string&) {
    throw EReportGridError(
        "Saving as a worksheet is not available in this version; choose HTML or CSV");
}

} // namespace kolmaro
