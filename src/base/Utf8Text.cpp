#include "base/Utf8Text.h"

#include <cstddef>
#include <cstring>

namespace kolmaro {

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    std::size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    if (len == 0 || i + len > s.size())
        return 0;
    // The second byte's range rules out overlong forms, surrogates and code points beyond
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c == 0xE0)
        lo = 0xA0;
    else if (c == 0xED)
        hi = 0x9F;
    else if (c == 0xF0)
        lo = 0x90;
    else if (c == 0xF4)
        hi = 0x8F;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return len;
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
