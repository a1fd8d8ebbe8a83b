#include "sample/JsonText.h"
#include "base/HexDigit.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace kolmaro::sample {

namespace {

// Qt's parser refuses deeper texts.
constexpr int kMostNesting = 1024;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 character at `p`, whose first byte is above ASCII, or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF (noncharacters are characters).
std::size_t Utf8Length(const char* p, const char* end) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const unsigned char b = u[0];
    if (b < 0xC2 || b > 0xF4)
        return 0;
    const std::size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (static_cast<std::size_t>(end - p) < need)
        return 0;
    for (std::size_t i = 1; i < need; ++i)
        if ((u[i] & 0xC0) != 0x80)
            return 0;
    if ((b == 0xE0 && u[1] < 0xA0) || (b == 0xED && u[1] >= 0xA0) || (b == 0xF0 && u[1] < 0x90) ||
        (b == 0xF4 && u[1] >= 0x90))
        return 0;
    return need;
}

char32_t Utf8Decode(const char* p, std::size_t length) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    char32_t c = u[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (u[i] & 0x3F);
    return c;
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Just past a number that starts at `p`, scanned as Qt's parser scans one; `isInt` as it decides
// whether to try the number as a whole number first ("1.00" is one, "1e0" is not).
const char* ScanNumber(const char* p, const char* end, bool& isInt) {
    isInt = true;
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0') {
        ++p;
    } else {
        while (p < end && IsDigit(*p))
            ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && IsDigit(*p); ++p)
            isInt = isInt && *p == '0';
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        isInt = false;
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        while (p < end && IsDigit(*p))
            ++p;
    }
    return p;
}

// The number's value as QJsonValue::toDouble() gives it, or none where Qt's parser refuses it.
std::optional<double> NumberValue(const char* begin, const char* end, bool isInt) {
    const char* digits = begin + (begin < end && *begin == '-' ? 1 : 0);
    if (isInt && end > digits && end - digits <= 18 && std::all_of(digits, end, IsDigit)) {
        std::int64_t n = 0;
        for (const char* p = digits; p < end; ++p)
            n = n * 10 + (*p - '0');
        return static_cast<double>(digits == begin ? n : -n);
    }
    const QByteArray raw = QByteArray::fromRawData(begin, end - begin);
    bool ok = false;
    if (isInt) {
        const qlonglong n = raw.toLongLong(&ok);
        if (ok)
            return static_cast<double>(n);
    }
    const double d = raw.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // A whole number that fits is kept as an integer, which has no negative zero.
    return d == 0 ? 0.0 : d;
}

// Just past the closing quote of the string whose text starts at `p`; `escaped` tells whether a
// backslash occurs in it. The text is known to be well formed.
const char* StringEnd(const char* p, bool& escaped) {
    escaped = false;
    for (;; ++p) {
        if (*p == '"')
            return p + 1;
        if (*p == '\\') {
            escaped = true;
            ++p;
        }
    }
}

// A string's text with escapes, decoded as Qt's parser decodes it: through UTF-16, where "\ud800"
// stays a lone surrogate until the conversion to UTF-8.
std::u16string DecodeUtf16(const char* p, const char* end) {
    std::u16string units;
    units.reserve(static_cast<std::size_t>(end - p));
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            const char e = p[1];
            p += 2;
            char32_t ch = static_cast<unsigned char>(e); // others stand for themselves
            switch (e) {
            case 'b':
                ch = 0x8;
                break;
            case 'f':
                ch = 0xC;
                break;
            case 'n':
                ch = 0xA;
                break;
            case 'r':
                ch = 0xD;
                break;
            case 't':
                ch = 0x9;
                break;
            case 'u':
                ch = 0;
                for (int i = 0; i < 4; ++i)
                    ch = (ch << 4) | static_cast<char32_t>(HexDigit(*p++));
                break;
            default:
                break;
            }
            AppendUtf16(units, ch);
        } else if (c < 0x80) {
            units.push_back(c);
            ++p;
        } else {
            const std::size_t n = Utf8Length(p, end);
            AppendUtf16(units, Utf8Decode(p, n));
            p += n;
        }
    }
    return units;
}

std::string ToUtf8(const std::u16string& units) {
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

// A key as Qt's parser compares keys, by their UTF-16 text: the UTF-8 of a key whose text is
// well formed, and otherwise its UTF-16 behind a byte that UTF-8 never holds.
std::string ComparableKey(const char* p, const char* end) {
    const std::u16string units = DecodeUtf16(p, end);
    const bool wellFormed =
        QStringView(units.data(), static_cast<qsizetype>(units.size())).isValidUtf16();
    if (wellFormed)
        return ToUtf8(units);
    std::string out = "\xFF";
    out.append(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
    return out;
}

// The length and some bytes of a key, which tell most different keys apart at one comparison.
std::uint64_t Fingerprint(std::string_view key) {
    std::uint64_t print = key.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(key.size(), 4); ++i)
        print = (print << 8) | static_cast<unsigned char>(key[i]);
    for (std::size_t i = key.size() > 4 ? key.size() - 2 : key.size(); i < key.size(); ++i)
        print = (print << 8) | static_cast<unsigned char>(key[i]);
    return print;
}

bool KeyLess(const JsonObject::Member& a, const JsonObject::Member& b) {
    return a.key < b.key;
}

} // namespace

// Checks a text in one pass with Qt's parser's grammar and limits, noting where each container
// ends and whether some object repeats a key.
class JsonText::Checker {
public:
    explicit Checker(JsonText& text) : t_(text), p_(text.begin_), end_(text.end_) {}

    bool Run() {
        if (end_ - p_ > 3 && p_[0] == '\xEF' && p_[1] == '\xBB' && p_[2] == '\xBF')
            p_ += 3; // a byte-order mark
        const char token = NextToken();
        if (token != '[' && token != '{')
            return false;
        t_.top_ = p_ - 1;
        if (!(token == '[' ? Array() : Object()))
            return false;
        p_ = SkipBlanks(p_, end_);
        return p_ == end_;
    }

private:
    // The keys of one object so far; a set once there are many.
    struct Keys {
        std::vector<std::pair<std::uint64_t, std::string_view>> list; // with Fingerprint()
        std::unordered_set<std::string_view> set;
        std::deque<std::string> decoded;
        void Clear() {
            list.clear();
            set.clear();
            decoded.clear();
        }
    };

    bool EatSpace() {
        p_ = SkipBlanks(p_, end_);
        return p_ < end_;
    }

    // The structural character taken, or 0 for anything else (taken as well) or the end.
    char NextToken() {
        if (!EatSpace())
            return 0;
        const char c = *p_++;
        switch (c) {
        case '[':
        case '{':
        case ':':
        case ',':
        case ']':
        case '}':
        case '"':
            return c;
        default:
            return 0;
        }
    }

    std::size_t Open() {
        t_.containers_.push_back({static_cast<std::size_t>(p_ - 1 - t_.begin_), 0, 0});
        return t_.containers_.size() - 1;
    }

    void Close(std::size_t slot, std::size_t items) {
        t_.containers_[slot].end = static_cast<std::size_t>(p_ - t_.begin_);
        t_.containers_[slot].items = items;
    }

    Keys& KeysAt(int depth) {
        while (keys_.size() <= static_cast<std::size_t>(depth))
            keys_.emplace_back();
        Keys& k = keys_[static_cast<std::size_t>(depth)];
        k.Clear();
        return k;
    }

    void NoteKey(Keys& keys, const char* begin, const char* end, bool escaped) {
        if (t_.repeatedKey_)
            return; // the first repeat is all that is asked
        std::string_view key(begin, static_cast<std::size_t>(end - begin));
        if (escaped)
            key = keys.decoded.emplace_back(ComparableKey(begin, end));
        constexpr std::size_t kListed = 16;
        if (keys.list.size() < kListed) {
            const std::uint64_t print = Fingerprint(key);
            for (const auto& [p, k] : keys.list)
                if (p == print && k == key)
                    t_.repeatedKey_ = true;
            keys.list.emplace_back(print, key);
            return;
        }
        if (keys.set.empty())
            for (const auto& listed : keys.list)
                keys.set.insert(listed.second);
        if (!keys.set.insert(key).second)
            t_.repeatedKey_ = true;
    }

    bool Object() {
        if (++depth_ > kMostNesting)
            return false;
        const std::size_t slot = Open();
        Keys& keys = KeysAt(depth_);
        std::size_t items = 0;
        char token = NextToken();
        while (token == '"') {
            ++items;
            const char* key = p_;
            bool escaped = false;
            if (!String(escaped))
                return false;
            NoteKey(keys, key, p_ - 1, escaped);
            if (NextToken() != ':' || !EatSpace() || !Value())
                return false;
            token = NextToken();
            if (token != ',')
                break;
            token = NextToken();
            if (token == '}')
                return false;
        }
        if (token != '}')
            return false;
        --depth_;
        Close(slot, items);
        return true;
    }

    bool Array() {
        if (++depth_ > kMostNesting)
            return false;
        const std::size_t slot = Open();
        std::size_t items = 0;
        if (!EatSpace())
            return false;
        if (*p_ == ']') {
            ++p_;
        } else {
            for (;; ++items) {
                if (!EatSpace() || !Value())
                    return false;
                const char token = NextToken();
                if (token == ']') {
                    ++items;
                    break;
                }
                if (token != ',')
                    return false;
            }
        }
        --depth_;
        Close(slot, items);
        return true;
    }

    bool Literal(const char* rest) {
        const std::size_t n = std::char_traits<char>::length(rest);
        // Qt's parser asks for one character more than the word before it looks.
        if (static_cast<std::size_t>(end_ - p_) < n + 1)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (*p_++ != rest[i])
                return false;
        return true;
    }

    bool Value() {
        switch (*p_++) {
        case 'n':
            return Literal("ull");
        case 't':
            return Literal("rue");
        case 'f':
            return Literal("alse");
        case '"': {
            bool escaped = false;
            return String(escaped);
        }
        case '[':
            return Array();
        case '{':
            return Object();
        case ',':
        case ']':
        case '}':
            return false;
        default: {
            const char* start = --p_;
            bool isInt = true;
            p_ = ScanNumber(p_, end_, isInt);
            return p_ < end_ && NumberValue(start, p_, isInt).has_value();
        }
        }
    }

    // From just past the opening quote to just past the closing one, which may not end the text.
    bool String(bool& escaped) {
        escaped = false;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"')
                break;
            if (c == '\\') {
                escaped = true;
                if (++p_ >= end_)
                    return false;
                if (*p_++ == 'u') {
                    if (end_ - p_ < 4)
                        return false;
                    for (int i = 0; i < 4; ++i)
                        if (HexDigit(*p_++) < 0)
                            return false;
                }
            } else if (c < 0x80) {
                ++p_;
            } else {
                const std::size_t n = Utf8Length(p_, end_);
                if (n == 0)
                    return false;
                p_ += n;
            }
        }
        ++p_;
        return p_ < end_;
    }

    JsonText& t_;
    const char* p_;
    const char* end_;
    int depth_ = 0;
    std::deque<Keys> keys_; // by depth; a deque keeps the outer ones in place
};

JsonText::JsonText(QByteArrayView json) : begin_(json.data()), end_(json.data() + json.size()) {
    ok_ = Checker(*this).Run();
    if (!ok_)
        containers_.clear();
}

const char* JsonText::SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    return p;
}

const char* JsonText::ValueEnd(const char* at) const {
    switch (*at) {
    case '"': {
        bool escaped = false;
        return StringEnd(at + 1, escaped);
    }
    case '[':
    case '{':
        return begin_ + ContainerAt(at).end;
    case 'n':
    case 't':
        return at + 4;
    case 'f':
        return at + 5;
    default: {
        bool isInt = true;
        return ScanNumber(at, end_, isInt);
    }
    }
}

const JsonText::Container& JsonText::ContainerAt(const char* open) const {
    const auto offset = static_cast<std::size_t>(open - begin_);
    return *std::lower_bound(containers_.begin(), containers_.end(), offset,
                             [](const Container& c, std::size_t o) { return c.begin < o; });
}

const char* JsonText::NextItem(const char* after) const {
    const char* p = SkipBlanks(after, end_);
    return *p == ',' ? SkipBlanks(p + 1, end_) : nullptr;
}

JsonValue::Type JsonValue::type() const {
    if (text_ == nullptr)
        return Type::Undefined;
    switch (*at_) {
    case 'n':
        return Type::Null;
    case 't':
    case 'f':
        return Type::Bool;
    case '"':
        return Type::String;
    case '[':
        return Type::Array;
    case '{':
        return Type::Object;
    default:
        return Type::Number;
    }
}

bool JsonValue::toBool() const {
    return text_ != nullptr && *at_ == 't';
}

double JsonValue::toDouble(double otherwise) const {
    if (!isDouble())
        return otherwise;
    bool isInt = true;
    const char* end = ScanNumber(at_, text_->end_, isInt);
    return NumberValue(at_, end, isInt).value_or(otherwise);
}

std::string JsonValue::toString() const {
    if (!isString())
        return {};
    bool escaped = false;
    const char* end = StringEnd(at_ + 1, escaped) - 1;
    if (!escaped)
        return std::string(at_ + 1, end);
    return ToUtf8(DecodeUtf16(at_ + 1, end));
}

JsonObject JsonValue::toObject() const {
    JsonObject o;
    toObject(o);
    return o;
}

void JsonValue::toObject(JsonObject& o) const {
    o.members_.clear();
    o.decodedKeys_.clear();
    if (!isObject())
        return;
    const char* p = JsonText::SkipBlanks(at_ + 1, text_->end_);
    if (*p == '}')
        return;
    o.members_.reserve(16); // as many keys as a user record has; one allocation for most objects
    for (; p != nullptr;) {
        bool escaped = false;
        const char* keyEnd = StringEnd(p + 1, escaped);
        std::string_view key(p + 1, static_cast<std::size_t>(keyEnd - 1 - (p + 1)));
        if (escaped)
            key = o.decodedKeys_.emplace_back(ToUtf8(DecodeUtf16(p + 1, keyEnd - 1)));
        // Just past the colon.
        const char* value =
            JsonText::SkipBlanks(JsonText::SkipBlanks(keyEnd, text_->end_) + 1, text_->end_);
        o.members_.push_back({key, JsonValue(text_, value)});
        p = text_->NextItem(text_->ValueEnd(value));
    }
    // As Qt's parser: sorted by key, and of a repeated key the last value alone.
    std::vector<JsonObject::Member>& m = o.members_;
    if (m.size() > 32) {
        std::stable_sort(m.begin(), m.end(), KeyLess);
    } else { // the usual few keys: sorted in place, without the buffer stable_sort takes
        for (std::size_t i = 1; i < m.size(); ++i)
            for (std::size_t j = i; j > 0 && KeyLess(m[j], m[j - 1]); --j)
                std::swap(m[j], m[j - 1]);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (kept > 0 && m[kept - 1].key == m[i].key)
            m[kept - 1] = m[i];
        else
            m[kept++] = m[i];
    }
    m.resize(kept);
}

JsonArray JsonValue::toArray() const {
    return isArray() ? JsonArray(text_, at_) : JsonArray();
}

std::size_t JsonArray::size() const {
    return text_ == nullptr ? 0 : text_->ContainerAt(open_).items;
}

JsonArray::Iterator JsonArray::begin() const {
    if (text_ == nullptr)
        return end();
    const char* p = JsonText::SkipBlanks(open_ + 1, text_->end_);
    return Iterator(text_, *p == ']' ? nullptr : p);
}

JsonArray::Iterator& JsonArray::Iterator::operator++() {
    at_ = text_->NextItem(text_->ValueEnd(at_));
    return *this;
}

JsonValue JsonObject::value(std::string_view key) const {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                     [](const Member& m, std::string_view k) { return m.key < k; });
    return it != members_.end() && it->key == key ? it->value : JsonValue();
}

} // namespace kolmaro::sample
