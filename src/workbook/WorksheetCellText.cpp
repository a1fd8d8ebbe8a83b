#include "workbook/WorksheetCellText.h"

#include "base/HexDigit.h"
#include "base/Utf8Text.h"

#include <algorithm>

namespace kolmaro {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// Spreadsheets decode "_xHHHH_" in cell text as the character HHHH; "_x005F_" is the underscore.
constexpr std::string_view kEscapedUnderscore = "_x005F_";
// Room kept for the note of a cut text, so the note never pushes it over the limit.
constexpr int kNoteReserve = 48;

bool StartsCharacterEscape(std::string_view text, std::size_t i) {
    if (i + 7 > text.size() || text[i + 1] != 'x' || text[i + 6] != '_')
        return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (HexDigit(text[i + k]) < 0)
            return false;
    return true;
}

// Bytes that go through as they are: ASCII but the underscore and the controls XML cannot hold.
bool IsPlain(unsigned char c) {
    return c < 0x80 && c != '_' && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
}

// A character outside XML 1.0's Char production: U+FFFE and U+FFFF end a reader's parse where
// they stand, and a control, which the library writes as an "_xHHHH_" escape, decodes to what no
// XML document can carry. The noncharacters XML allows (U+FDD0 .. U+FDEF, and U+nFFFE and U+nFFFF
// beyond the basic plane) are kept: spreadsheets read them back unchanged. Surrogates arrive as
// malformed UTF-8.
bool OutsideXml(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

} // namespace

bool WorksheetCellText(std::string_view text, std::string& out) {
    out.clear();
    // Two counts must stay within the limit: the characters a spreadsheet sees (UTF-16 units)
    // and the characters the library counts in what it is given (code points, escapes included).
    long units = 0, points = 0;
    // Where the text is cut should it prove too long: the last character boundary that leaves
    // room for the note.
    std::size_t cutAt = 0;
    const auto boundary = [&] {
        if (units <= kWorksheetCellCharacters - kNoteReserve &&
            points <= kWorksheetCellCharacters - kNoteReserve)
            cutAt = out.size();
    };
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsPlain(c)) {
            std::size_t j = i + 1;
            while (j < n && IsPlain(static_cast<unsigned char>(text[j])))
                ++j;
            const auto run = static_cast<long>(j - i);
            // Within the reserve the boundary can be set for the whole run at once.
            const long room = kWorksheetCellCharacters - kNoteReserve - std::max(units, points);
            if (room >= 0)
                cutAt = out.size() + static_cast<std::size_t>(std::min(room, run));
            out.append(text, i, j - i);
            units += run;
            points += run;
            i = j;
            continue;
        }
        if (c == '_') {
            if (StartsCharacterEscape(text, i)) {
                out += kEscapedUnderscore;
                points += static_cast<long>(kEscapedUnderscore.size());
            } else {
                out += '_';
                ++points;
            }
            ++units;
            ++i;
        } else {
            // A cut-off or malformed sequence is one U+FFFD for its longest well-formed beginning.
            const Utf8Character character = ReadUtf8Character(text, i);
            if (character.WellFormed() && !OutsideXml(character.codePoint)) {
                out.append(text, i, character.length);
                units += character.length == 4 ? 2 : 1;
            } else {
                out += kReplacement;
                ++units;
            }
            i += character.length;
            ++points;
        }
        boundary();
    }
    if (units <= kWorksheetCellCharacters && points <= kWorksheetCellCharacters)
        return false;
    out.resize(cutAt);
    out += "\xE2\x80\xA6 [cut: " + std::to_string(units) + " characters in all]";
    return true;
}

} // namespace kolmaro
