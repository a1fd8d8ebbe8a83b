#pragma once
#include <string>

namespace kolmaro {

class ReportTable;

// The clipboard text of the whole table, header row included, every line ended by CR LF.
std::string TsvText(const ReportTable& table);

} // namespace kolmaro
