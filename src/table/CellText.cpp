#include "table/CellText.h"

#include "base/HexDigit.h"

#include <cctype>
#include <vector>

namespace kolmaro {

CellKind CellTextKind(std::string_view text, bool enableHtml) {
    if (text.size() < 2)
        return CellKind::Plain;
    if (text.front() == '=')
        return CellKind::Formula;
    if (text.starts_with("{\\"))
        return CellKind::RichText;
    if (enableHtml &&
        (text.find("</") != std::string_view::npos || text.find("<B") != std::string_view::npos ||
         text.find("<I") != std::string_view::npos))
        return CellKind::Markup;
    return CellKind::Plain;
}

namespace {

bool IsAsciiLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Groups that hold document properties rather than text.
bool IsDestinationWord(std::string_view word) {
    static constexpr std::string_view kDestinations[] = {
        "fonttbl", "colortbl", "stylesheet", "info",      "pict",      "object",
        "header",  "footer",   "listtable",  "themedata", "generator", "filetbl"};
    for (std::string_view d : kDestinations)
        if (word == d)
            return true;
    return false;
}

// Appends the UTF-8 form of a byte of the Windows ANSI code page (1252), in which RTF writes its
// \'hh escapes; the five bytes that code page leaves undefined stand for themselves (C1 controls).
void AppendAnsiByte(std::string& out, unsigned char byte) {
    static constexpr char16_t k80to9F[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const char16_t u = byte >= 0x80 && byte <= 0x9F ? k80to9F[byte - 0x80] : char16_t(byte);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

} // namespace

std::string RtfToPlainText(std::string_view rtf) {
    std::string out;
    // One entry per open group: whether its text is skipped.
    std::vector<bool> skipped{false};
    bool groupStart = false;
    size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        const bool skipping = skipped.back();
        if (c == '{') {
            skipped.push_back(skipping);
            groupStart = true;
            ++i;
            continue;
        }
        if (c == '}') {
            if (skipped.size() > 1)
                skipped.pop_back();
            groupStart = false;
            ++i;
            continue;
        }
        if (c == '\\') {
            const bool atGroupStart = groupStart;
            groupStart = false;
            ++i;
            if (i >= rtf.size())
                break;
            const char n = rtf[i];
            if (IsAsciiLetter(n)) {
                const size_t wordStart = i;
                while (i < rtf.size() && IsAsciiLetter(rtf[i]))
                    ++i;
                const std::string_view word = rtf.substr(wordStart, i - wordStart);
                if (i < rtf.size() && (rtf[i] == '-' || IsAsciiDigit(rtf[i]))) {
                    ++i;
                    while (i < rtf.size() && IsAsciiDigit(rtf[i]))
                        ++i;
                }
                if (i < rtf.size() && rtf[i] == ' ')
                    ++i;
                if (atGroupStart && IsDestinationWord(word))
                    skipped.back() = true;
                else if (!skipping && (word == "par" || word == "line"))
                    out += '\r';
                else if (!skipping && word == "tab")
                    out += '\t';
                continue;
            }
            if (n == '*') {
                if (atGroupStart)
                    skipped.back() = true;
                ++i;
                continue;
            }
            if (n == '\'') {
                if (i + 2 < rtf.size() && HexDigit(rtf[i + 1]) >= 0 && HexDigit(rtf[i + 2]) >= 0) {
                    if (!skipping)
                        AppendAnsiByte(out, static_cast<unsigned char>(HexDigit(rtf[i + 1]) * 16 +
                                                                       HexDigit(rtf[i + 2])));
                    i += 3;
                } else {
                    ++i;
                }
                continue;
            }
            if (!skipping && (n == '\\' || n == '{' || n == '}'))
                out += n;
            else if (!skipping && n == '~')
                out += ' ';
            ++i;
            continue;
        }
        groupStart = false;
        if (!skipping && c != '\r' && c != '\n')
            out += c;
        ++i;
    }
    return out;
}

} // namespace kolmaro
