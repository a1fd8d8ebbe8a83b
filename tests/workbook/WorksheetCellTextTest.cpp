#include "workbook/WorksheetCellText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

using kolmaro::kWorksheetCellCharacters;
using kolmaro::WorksheetCellText;

namespace {

struct CellCase {
    const char* what;
    std::string in;
    std::string out;
};

const std::string kFffd = "\xEF\xBF\xBD";

class CellTextKept : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellTextKept, IsWhatTheLibraryIsGiven) {
    std::string out = "left over";
    EXPECT_FALSE(WorksheetCellText(GetParam().in, out));
    EXPECT_EQ(out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellTextKept,
    ::testing::Values(
        CellCase{"empty", "", ""}, CellCase{"formula-like", "=1+2", "=1+2"},
        CellCase{"number-like", "00042", "00042"},
        CellCase{"line feed and tab", "a\nb\tc", "a\nb\tc"},
        CellCase{"valid multi-byte", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80",
                 "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        CellCase{"lone continuation byte", "a\x80z", "a" + kFffd + "z"},
        CellCase{"byte FF", "bad\xFFz", "bad" + kFffd + "z"},
        CellCase{"overlong slash", "\xC0\xAF", kFffd + kFffd},
        CellCase{"truncated 3-byte sequence is one replacement", "\xE6\x97z", kFffd + "z"},
        CellCase{"truncated at the end", "x\xF0\x9F\x98", "x" + kFffd},
        CellCase{"surrogate half", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        CellCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        CellCase{"NUL", std::string("a\0b", 3), "a" + kFffd + "b"},
        CellCase{"controls XML cannot hold", "\x01\x08\x0B\x0C\x0E\x1F|",
                 kFffd + kFffd + kFffd + kFffd + kFffd + kFffd + "|"},
        CellCase{"controls XML holds", "a\tb\nc\rd\x7F", "a\tb\nc\rd\x7F"},
        CellCase{"U+FFFE and U+FFFF", "a\xEF\xBF\xBE\xEF\xBF\xBFz", "a" + kFffd + kFffd + "z"},
        CellCase{"noncharacters XML holds",
                 "\xEF\xB7\x90\xEF\xB7\xAF\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF",
                 "\xEF\xB7\x90\xEF\xB7\xAF\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF"},
        CellCase{"next to U+FFFE", "\xEF\xBF\xBD\xEF\xBF\xBC", "\xEF\xBF\xBD\xEF\xBF\xBC"},
        CellCase{"character escape look-alike", "_x0041_", "_x005F_x0041_"},
        CellCase{"two in a row", "_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
        CellCase{"lower-case hex", "_x00e9_", "_x005F_x00e9_"},
        CellCase{"no escape: upper-case X, short, no closing underscore", "_X0041_ _x041_ _x0041",
                 "_X0041_ _x041_ _x0041"},
        CellCase{"no escape: not hex", "_x00G1_ snake_case_", "_x00G1_ snake_case_"}),
    [](const auto& param) {
        std::string name;
        for (char c : std::string(param.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Where a long text is cut: it must never exceed a cell, keep as much of the beginning as fits
// with the note, and say how long it was.
struct LongCase {
    const char* what;
    std::string in;
    bool cut;
    std::string tail; // what the result ends with
};

long SpreadsheetCharacters(const std::string& s) {
    long units = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            ++units;
        if (c >= 0xF0)
            ++units; // outside the basic plane: two UTF-16 units
    }
    return units;
}

TEST(WorksheetCellText, LongTextsAreCutWithANoteNeverOverTheLimit) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string emojis;
    for (int i = 0; i < 20000; ++i)
        emojis += emoji;
    std::string escapes;
    for (int i = 0; i < 5000; ++i)
        escapes += "_x0041_";
    const LongCase cases[] = {
        {"exactly the limit", std::string(kWorksheetCellCharacters, 'x'), false, "xxxx"},
        {"one over", std::string(kWorksheetCellCharacters + 1, 'x'), true,
         "x\xE2\x80\xA6 [cut: 32768 characters in all]"},
        {"a megabyte", std::string(1 << 20, 'y'), true,
         "y\xE2\x80\xA6 [cut: 1048576 characters in all]"},
        // 20,000 characters outside the basic plane count twice in a spreadsheet.
        {"astral characters", emojis, true, emoji + "\xE2\x80\xA6 [cut: 40000 characters in all]"},
        // 35,000 characters as a spreadsheet counts them, but more than the library's limit once
        // escaped, and the cut may not fall inside an escape.
        {"escapes", escapes, true, "\xE2\x80\xA6 [cut: 35000 characters in all]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(WorksheetCellText(c.in, out), c.cut);
        ASSERT_GE(out.size(), c.tail.size());
        EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail);
        // The library counts code points of what it is given, escapes included.
        long points = 0;
        for (unsigned char ch : out)
            points += (ch & 0xC0) != 0x80;
        EXPECT_LE(points, kWorksheetCellCharacters);
        EXPECT_LE(SpreadsheetCharacters(out), kWorksheetCellCharacters);
        // Nearly the whole cell is used.
        EXPECT_GE(std::max(points, SpreadsheetCharacters(out)), kWorksheetCellCharacters - 60);
        if (c.cut) {
            // What is kept is the text's beginning, cut between two of its characters.
            std::string prefix = out.substr(0, out.find("\xE2\x80\xA6 [cut:"));
            for (std::size_t at = 0; (at = prefix.find("_x005F_", at)) != std::string::npos; ++at)
                prefix.replace(at, 7, "_");
            EXPECT_EQ(c.in.compare(0, prefix.size(), prefix), 0);
        }
    }
}

} // namespace
