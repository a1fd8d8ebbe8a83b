#include "base/Utf8Text.h"

#include <cstddef>
#include <cstring>

namespace kolmaro {

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const Utf8Character c = ReadUtf8Character(s, i);
    return c.WellFormed() ? c.length : 0;
}

namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

void AppendValidUtf8(std::string& out, std::string_view text) {
    if (IsAscii(text)) {
        out.append(text);
        return;
    }
    // Well-formed stretches go out whole; only a byte that starts no sequence is replaced.
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len != 0) {
            i += len;
            continue;
        }
        out.append(text, start, i - start);
        out += "\xEF\xBF\xBD";
        start = ++i;
    }
    out.append(text, start, i - start);
}

char* PutValidUtf8(char* out, std::string_view text) {
    std::size_t start = 0, i = 0;
    const auto copy = [&](std::size_t end) {
        std::memcpy(out, text.data() + start, end - start);
        out += end - start;
    };
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len != 0) {
            i += len;
            continue;
        }
        copy(i);
        std::memcpy(out, "\xEF\xBF\xBD", 3);
        out += 3;
        start = ++i;
    }
    copy(i);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

} // namespace kolmaro
