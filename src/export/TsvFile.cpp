#include "export/TsvFile.h"

#include "table/ReportTable.h"

namespace kolmaro {

std::string TsvText(const ReportTable& table) {
    std::string text = table.ClipboardText({0, 0, table.ColCount() - 1, table.RowCount() - 1});
    // The clipboard text ends without a line break; a file's last line has one.
    text += "\r\n";
    return text;
}

} // namespace kolmaro
