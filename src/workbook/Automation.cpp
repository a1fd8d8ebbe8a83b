#include "workbook/Automation.h"

#include "base/AsciiCase.h"
#include "workbook/XlsxServer.h"

namespace kolmaro::automation {

std::unique_ptr<Application> CreateAutomationObject(const std::string& progId) {
    // Programmatic identifiers are compared without regard to case.
    if (!EqualsIgnoringAsciiCase(progId, "excel.application"))
        return nullptr;
    return StartXlsxServer();
}

} // namespace kolmaro::automation
