#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kolmaro {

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
