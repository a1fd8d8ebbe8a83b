#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kolmaro {
namespace {

struct Case {
    std::string_view bytes;
    char32_t codePoint; // kNoCodePoint for no well-formed sequence
    std::size_t length;
};

// Each text read from its first byte.
constexpr Case kCases[] = {
    // Well-formed, at the edges of each length.
    {std::string_view("\0", 1), 0x00, 1},
    {"\x7F", 0x7F, 1},
    {"\xC2\x80", 0x80, 2},
    {"\xDF\xBF", 0x7FF, 2},
    {"\xE0\xA0\x80", 0x800, 3},
    {"\xE2\x82\xAC", 0x20AC, 3},
    {"\xED\x9F\xBF", 0xD7FF, 3},
    {"\xEE\x80\x80", 0xE000, 3},
    {"\xEF\xBF\xBF", 0xFFFF, 3},
    {"\xF0\x90\x80\x80", 0x10000, 4},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    // Bytes that start no sequence.
    {"\x80", kNoCodePoint, 1},
    {"\xBF\x80", kNoCodePoint, 1},
    {"\xF5\x80\x80\x80", kNoCodePoint, 1},
    {"\xFF", kNoCodePoint, 1},
    // Overlong forms.
    {"\xC0\x80", kNoCodePoint, 1},
    {"\xC1\xBF", kNoCodePoint, 1},
    {"\xE0\x9F\xBF", kNoCodePoint, 1},
    {"\xF0\x8F\xBF\xBF", kNoCodePoint, 1},
    // Surrogates and code points above U+10FFFF.
    {"\xED\xA0\x80", kNoCodePoint, 1},
    {"\xED\xBF\xBF", kNoCodePoint, 1},
    {"\xF4\x90\x80\x80", kNoCodePoint, 1},
    // Cut off by the end of the text: the well-formed beginning is taken whole.
    {"\xC2", kNoCodePoint, 1},
    {"\xE2\x82", kNoCodePoint, 2},
    {"\xF0\x9F\x98", kNoCodePoint, 3},
    {std::string_view("\xE2\x82\xAC", 2), kNoCodePoint, 2},
    // Broken off by a byte that continues nothing.
    {"\xC2z", kNoCodePoint, 1},
    {"\xE2\xC2\xA2", kNoCodePoint, 1},
    {"\xE2\x82z", kNoCodePoint, 2},
    {"\xF0\x9F\x98z", kNoCodePoint, 3},
    {"\xF0\x9F\x98\xF0\x9F\x98\x80", kNoCodePoint, 3},
};

TEST(Utf8Text, ReadsOneCharacterOrItsLongestWellFormedBeginning) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        const Utf8Character read = ReadUtf8Character(c.bytes, 0);
        EXPECT_EQ(read.codePoint, c.codePoint);
        EXPECT_EQ(read.length, c.length);
        EXPECT_EQ(read.WellFormed(), c.codePoint != kNoCodePoint);
        // The whole-sequence functions see the same characters; each well-formed text above is
        // one character.
        EXPECT_EQ(Utf8SequenceLength(c.bytes, 0), read.WellFormed() ? c.length : 0);
        EXPECT_EQ(IsValidUtf8(c.bytes), read.WellFormed());
    }
}

TEST(Utf8Text, ReadsFromAnyPosition) {
    constexpr std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82";
    EXPECT_EQ(ReadUtf8Character(text, 1).codePoint, 0xE9u); // what follows is not taken
    EXPECT_EQ(ReadUtf8Character(text, 1).length, 2u);
    EXPECT_EQ(ReadUtf8Character(text, 2).codePoint, kNoCodePoint); // inside the "é"
    EXPECT_EQ(ReadUtf8Character(text, 3).codePoint, 0x1F600u);
    EXPECT_EQ(ReadUtf8Character(text, 7).length, 2u);
    EXPECT_FALSE(ReadUtf8Character(text, 7).WellFormed());
}

TEST(Utf8Text, ReplacesEachByteThatStartsNoSequence) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\x80z", "a\xEF\xBF\xBDz"},
        // A cut-off sequence is one replacement per byte here, unlike a worksheet cell's.
        {"\xE2\x82z", "\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80\xC0", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string appended = "[";
        AppendValidUtf8(appended, c.in);
        EXPECT_EQ(appended, "[" + std::string(c.out));
        std::string put(c.in.size() * 3, '\0');
        put.resize(static_cast<std::size_t>(PutValidUtf8(put.data(), c.in) - put.data()));
        EXPECT_EQ(put, c.out);
    }
}

} // namespace
} // namespace kolmaro
