#pragma once
#include <iosfwd>
#include <string>
#include <string_view>

namespace kolmaro {

class ReportTable;

// Appends `text` as the body of a JSON string. Valid UTF-8 passes unchanged; a byte that starts
// no valid sequence becomes U+FFFD, since JSON text must be Unicode.
void AppendJsonString(std::string& out, std::string_view text);

// Writes the table's displayed users as a JSON array of objects keyed by the shown columns'
// titles, in screen order, the header row and fixed column left out; one object per line.
void WriteJson(const ReportTable& table, std::ostream& out);

} // namespace kolmaro
