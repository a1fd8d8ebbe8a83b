#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kolmaro {

// The code point of a character read from bytes that start no well-formed UTF-8 sequence.
inline constexpr char32_t kNoCodePoint = 0xFFFF'FFFF;

// One character read from UTF-8 text.
struct Utf8Character {
    char32_t codePoint; // kNoCodePoint when the bytes are no well-formed sequence
    // The bytes of the well-formed sequence; otherwise the bytes of its longest well-formed
    // beginning (at least one), which together stand for one U+FFFD as Unicode recommends.
    std::size_t length;

    constexpr bool WellFormed() const { return codePoint != kNoCodePoint; }
};

// Reads the character that starts at s[i], i < s.size(). Overlong forms, surrogates, code points
// above U+10FFFF, stray continuation bytes and sequences cut off by the end of `s` are no
// well-formed sequence.
constexpr Utf8Character ReadUtf8Character(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return {kNoCodePoint, 1};
    }
    // The second byte's range rules out overlong forms, surrogates and code points beyond
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size() || byte(i + k) < low || byte(i + k) > high)
            return {kNoCodePoint, k};
        point = point << 6 | (byte(i + k) & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {point, length};
}

// Appends `text`, replacing every byte that starts no well-formed UTF-8 sequence (a stray
// continuation byte, a cut-off sequence, an overlong form, a surrogate, a code point above
// U+10FFFF) by U+FFFD, so files that declare UTF-8 are UTF-8 whatever a cell holds.
void AppendValidUtf8(std::string& out, std::string_view text);

// Writes what AppendValidUtf8 appends to `out`, which has room for three times the text's
// bytes, and returns the end of what it wrote.
char* PutValidUtf8(char* out, std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at s[i], or 0 when none does.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

// True when `text` is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

} // namespace kolmaro
