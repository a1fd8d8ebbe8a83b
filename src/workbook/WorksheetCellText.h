#pragma once
#include <string>
#include <string_view>

namespace kolmaro {

// The most characters (UTF-16 code units, as spreadsheets count them) that one cell holds.
inline constexpr int kWorksheetCellCharacters = 32767;

// The text to hand the workbook library for one string cell, so that every spreadsheet reads back
// `text` itself: bytes that are not UTF-8 and the characters no workbook can hold (the controls
// but tab, line feed and carriage return, NUL included; U+FFFE and U+FFFF) become U+FFFD; an
// underscore that would start an "_xHHHH_" character escape is itself escaped; a text longer than
// a cell holds keeps its beginning and ends in a note that gives its full length.
// Returns true when the text had to be cut.
bool WorksheetCellText(std::string_view text, std::string& out);

} // namespace kolmaro
