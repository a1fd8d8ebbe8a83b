#include "workbook/Automation.h"

#include "workbook/XlsxServer.h"

namespace kolmaro::automation {

std::unique_ptr<Application> CreateAutomationObject(const std::string& progId) {
    // Programmatic identifiers are compared without regard to case.
    constexpr std::string_view kSpreadsheet = "excel.application";
    if (progId.size() != kSpreadsheet.size())
        return nullptr;
    for (std::size_t i = 0; i < progId.size(); ++i) {
        const char c =
            progId[i] >= 'A' && progId[i] <= 'Z' ? char(progId[i] - 'A' + 'a') : progId[i];
        if (c != kSpreadsheet[i])
            return nullptr;
    }
    return StartXlsxServer();
}

} // namespace kolmaro::automation
