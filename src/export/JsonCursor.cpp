#include "export/JsonCursor.h"

#include <charconv>

#include "base/Utf8Text.h"

namespace kolmaro {
namespace {

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

void JsonCursor::FailAt(std::size_t offset, const std::string& what) const {
    int line = 1;
    std::size_t lineStart = 0;
    const std::size_t end = offset < text_.size() ? offset : text_.size();
    for (std::size_t k = 0; k < end; ++k)
        if (text_[k] == '\n') {
            ++line;
            lineStart = k + 1;
        }
    // Columns count characters: the continuation bytes of UTF-8 start none.
    int column = 1;
    for (std::size_t k = lineStart; k < end; ++k)
        if ((static_cast<unsigned char>(text_[k]) & 0xC0) != 0x80)
            ++column;
    throw EJsonSyntax(line, column, what);
}

void JsonCursor::SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
        ++pos_;
}

std::size_t JsonCursor::Offset() {
    SkipSpace();
    return pos_;
}

JsonCursor::Kind JsonCursor::Next() {
    SkipSpace();
    if (pos_ >= text_.size())
        Fail("the text ends where a value should be");
    switch (text_[pos_]) {
    case 'n':
        return Kind::Null;
    case 't':
    case 'f':
        return Kind::Bool;
    case '"':
        return Kind::String;
    case '[':
        return Kind::Array;
    case '{':
        return Kind::Object;
    default:
        if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9'))
            return Kind::Number;
    }
    Fail("a value is expected here");
}

void JsonCursor::Expect(char c, const char* what) {
    SkipSpace();
    if (pos_ >= text_.size())
        Fail(std::string("the text ends where ") + what + " should be");
    if (text_[pos_] != c)
        Fail(std::string(what) + " is expected here");
    ++pos_;
}

void JsonCursor::BeginObject(bool checkKeys) {
    if (depth_ == kMaxDepth)
        Fail("the values are nested too deeply");
    Expect('{', "an object");
    levels_[depth_].object = true;
    levels_[depth_].any = false;
    levels_[depth_].checkKeys = checkKeys;
    levels_[depth_].keys.assign(1, '\0');
    ++depth_;
}

bool JsonCursor::NextKey(std::string& key) {
    Level& level = levels_[depth_ - 1];
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        --depth_;
        return false;
    }
    if (level.any)
        Expect(',', "a comma or \"}\"");
    SkipSpace();
    const std::size_t at = keyAt_ = pos_;
    if (pos_ >= text_.size() || text_[pos_] != '"')
        Fail(level.any ? "a key is expected after the comma" : "a key or \"}\" is expected here");
    key.clear();
    ReadStringInto(key);
    if (level.checkKeys) {
        std::string marked = '\0' + key + '\0';
        if (level.keys.find(marked) != std::string::npos)
            FailAt(at, "the key \"" + key + "\" is given twice");
        level.keys.append(marked, 1, std::string::npos);
    }
    Expect(':', "a colon");
    level.any = true;
    return true;
}

void JsonCursor::BeginArray() {
    if (depth_ == kMaxDepth)
        Fail("the values are nested too deeply");
    Expect('[', "an array");
    levels_[depth_].object = false;
    levels_[depth_].any = false;
    ++depth_;
}

bool JsonCursor::NextItem() {
    Level& level = levels_[depth_ - 1];
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        --depth_;
        return false;
    }
    if (level.any)
        Expect(',', "a comma or \"]\"");
    level.any = true;
    return true;
}

void JsonCursor::ReadWord(std::string_view word) {
    SkipSpace();
    if (text_.substr(pos_, word.size()) != word)
        Fail("a value is expected here");
    pos_ += word.size();
}

void JsonCursor::ReadNull() {
    if (Next() != Kind::Null)
        Fail("null is expected here");
    ReadWord("null");
}

bool JsonCursor::ReadBool() {
    if (Next() != Kind::Bool)
        Fail("true or false is expected here");
    const bool value = text_[pos_] == 't';
    ReadWord(value ? "true" : "false");
    return value;
}

std::string JsonCursor::ReadString() {
    std::string out;
    ReadString(out);
    return out;
}

void JsonCursor::ReadString(std::string& out) {
    if (Next() != Kind::String)
        Fail("a string is expected here");
    out.clear();
    ReadStringInto(out);
}

unsigned JsonCursor::ReadHex4() {
    unsigned value = 0;
    for (int k = 0; k < 4; ++k, ++pos_) {
        if (pos_ >= text_.size())
            Fail("the text ends inside a string");
        const char c = text_[pos_];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            Fail("four hexadecimal digits are expected after \\u");
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

void JsonCursor::AppendEscape(std::string& out) {
    const char c = text_[pos_++];
    switch (c) {
    case '"':
    case '\\':
    case '/':
        out += c;
        return;
    case 'b':
        out += '\b';
        return;
    case 'f':
        out += '\f';
        return;
    case 'n':
        out += '\n';
        return;
    case 'r':
        out += '\r';
        return;
    case 't':
        out += '\t';
        return;
    case 'u':
        break;
    default:
        FailAt(pos_ - 2, "a string holds an unknown escape");
    }
    std::uint32_t code = ReadHex4();
    if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
        const std::size_t back = pos_;
        pos_ += 2;
        const unsigned low = ReadHex4();
        if (low >= 0xDC00 && low < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        else
            pos_ = back;
    }
    if (code >= 0xD800 && code < 0xE000)
        code = 0xFFFD; // a lone surrogate names no character
    AppendUtf8(out, code);
}

void JsonCursor::ReadStringInto(std::string& out) {
    const std::size_t start = pos_++;
    bool plain = true; // ASCII only, so valid UTF-8 without looking again
    for (;;) {
        const std::size_t run = pos_;
        for (; pos_ < text_.size(); ++pos_) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            plain = plain && c < 0x80;
        }
        out.append(text_.substr(run, pos_ - run));
        if (pos_ >= text_.size())
            FailAt(start, "this string has no end");
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            break;
        }
        if (c != '\\')
            Fail("a control character must be escaped in a string");
        if (++pos_ >= text_.size())
            FailAt(start, "this string has no end");
        plain = false;
        AppendEscape(out);
    }
    if (!plain && !IsValidUtf8(out))
        FailAt(start, "this string is not UTF-8");
}

std::int64_t JsonCursor::ReadWhole(std::int64_t min, std::int64_t max) {
    if (Next() != Kind::Number)
        Fail("a number is expected here");
    const std::size_t start = pos_;
    std::int64_t value = 0;
    const char* first = text_.data() + pos_;
    const auto [ptr, ec] = std::from_chars(first, text_.data() + text_.size(), value);
    pos_ += static_cast<std::size_t>(ptr - first);
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E'))
        FailAt(start, "a whole number is expected here");
    if (ec != std::errc() || value < min || value > max)
        FailAt(start, "a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                          " is expected here");
    return value;
}

void JsonCursor::Skip() {
    switch (Next()) {
    case Kind::Null:
        ReadNull();
        return;
    case Kind::Bool:
        ReadBool();
        return;
    case Kind::String:
        ReadString();
        return;
    case Kind::Number: {
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               std::string_view("+-.eE0123456789").find(text_[pos_]) != std::string_view::npos)
            ++pos_;
        double ignored = 0;
        if (std::from_chars(text_.data() + start, text_.data() + pos_, ignored).ptr !=
            text_.data() + pos_)
            FailAt(start, "this number is malformed");
        return;
    }
    case Kind::Array:
        BeginArray();
        while (NextItem())
            Skip();
        return;
    case Kind::Object: {
        BeginObject();
        std::string key;
        while (NextKey(key))
            Skip();
        return;
    }
    }
}

void JsonCursor::End() {
    SkipSpace();
    if (pos_ != text_.size())
        Fail("the text goes on after its last value");
}

} // namespace kolmaro
