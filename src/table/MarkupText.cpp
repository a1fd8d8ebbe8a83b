#include "table/MarkupText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace kolmaro::markup {

namespace {

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

struct Attribute {
    std::string_view name;
    std::string_view value;
};

// A tag as written between "<" and ">".
struct Tag {
    bool closing = false;
    std::string_view name;
    std::vector<Attribute> attributes;
};

// Parses the inside of a tag; false when it is no tag (a "<" that starts ordinary text).
bool ParseTag(std::string_view inside, Tag& tag) {
    size_t i = 0;
    if (i < inside.size() && inside[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < inside.size() &&
           (IsLetter(inside[i]) || std::isdigit(static_cast<unsigned char>(inside[i]))))
        ++i;
    if (i == nameStart || !IsLetter(inside[nameStart]))
        return false;
    tag.name = inside.substr(nameStart, i - nameStart);
    while (i < inside.size()) {
        while (i < inside.size() && (IsSpace(inside[i]) || inside[i] == '/'))
            ++i;
        const size_t attrStart = i;
        while (i < inside.size() && !IsSpace(inside[i]) && inside[i] != '=' && inside[i] != '/')
            ++i;
        if (i == attrStart)
            break;
        Attribute attr{inside.substr(attrStart, i - attrStart), {}};
        while (i < inside.size() && IsSpace(inside[i]))
            ++i;
        if (i < inside.size() && inside[i] == '=') {
            ++i;
            while (i < inside.size() && IsSpace(inside[i]))
                ++i;
            if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
                const char quote = inside[i++];
                const size_t valueStart = i;
                while (i < inside.size() && inside[i] != quote)
                    ++i;
                attr.value = inside.substr(valueStart, i - valueStart);
                if (i < inside.size())
                    ++i;
            } else {
                const size_t valueStart = i;
                while (i < inside.size() && !IsSpace(inside[i]))
                    ++i;
                attr.value = inside.substr(valueStart, i - valueStart);
            }
        }
        tag.attributes.push_back(attr);
    }
    return true;
}

// End of the tag that starts at `open` (the index of its ">"), quotes respected; npos if none.
size_t TagEnd(std::string_view text, size_t open) {
    char quote = 0;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            return std::string_view::npos; // a second "<" first: the first was text
        }
    }
    return std::string_view::npos;
}

std::optional<std::uint32_t> ParseColor(std::string_view value) {
    if (value.starts_with('#'))
        value.remove_prefix(1);
    if (value.size() == 6 && std::all_of(value.begin(), value.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return static_cast<std::uint32_t>(std::stoul(std::string(value), nullptr, 16));
    if (value.size() > 2 && EqualsNoCase(value.substr(0, 2), "cl"))
        value.remove_prefix(2);
    struct Named {
        std::string_view name;
        std::uint32_t rgb;
    };
    static constexpr std::array<Named, 17> kNames{{
        {"black", 0x000000},
        {"maroon", 0x800000},
        {"green", 0x008000},
        {"olive", 0x808000},
        {"navy", 0x000080},
        {"purple", 0x800080},
        {"teal", 0x008080},
        {"gray", 0x808080},
        {"grey", 0x808080},
        {"silver", 0xC0C0C0},
        {"red", 0xFF0000},
        {"lime", 0x00FF00},
        {"yellow", 0xFFFF00},
        {"blue", 0x0000FF},
        {"fuchsia", 0xFF00FF},
        {"aqua", 0x00FFFF},
        {"white", 0xFFFFFF},
    }};
    for (const Named& n : kNames)
        if (EqualsNoCase(value, n.name))
            return n.rgb;
    return std::nullopt;
}

// Reads a FONT size: "+1"/"-1" are steps from 3 on the HTML scale; 0 when unreadable.
int ParseSize(std::string_view value) {
    int sign = 0;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        sign = value.front() == '+' ? 1 : -1;
        value.remove_prefix(1);
    }
    if (value.empty() || value.size() > 4 || !std::all_of(value.begin(), value.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return 0;
    const int n = std::stoi(std::string(value));
    if (sign != 0)
        return std::clamp(3 + sign * n, 1, 7);
    return n;
}

// No font has a longer name; a longer face is ignored rather than copied into every run.
constexpr size_t kMaxFaceLength = 255;

struct FontPart {
    std::string face;
    int size = 0;
    std::optional<std::uint32_t> color;
};

class Parser {
public:
    explicit Parser(TextBreaks breaks) : breaks_(breaks) {}

    std::vector<Line> Run(std::string_view text) {
        lines_.emplace_back();
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '<') {
                const size_t end = TagEnd(text, i);
                Tag tag;
                if (end == std::string_view::npos ||
                    !ParseTag(text.substr(i + 1, end - i - 1), tag)) {
                    Append("<"); // not a tag: "a < b", "<3", a "<" never closed
                    ++i;
                } else {
                    // A tag this renderer does not know is shown as written.
                    if (Apply(tag)) {
                        styleStale_ = true;
                        extendLastRun_ = false;
                    } else {
                        Append(text.substr(i, end - i + 1));
                    }
                    i = end + 1;
                }
                continue;
            }
            if (c == '&') {
                i += Entity(text.substr(i));
                continue;
            }
            if ((c == '\r' || c == '\n') && breaks_ == TextBreaks::Line) {
                NewLine(Current().listLevel); // as BR
                i += c == '\r' && text.substr(i + 1, 1) == "\n" ? 2 : 1;
                continue;
            }
            // Other white space is a blank.
            Append(c == '\r' || c == '\n' || c == '\t' ? std::string_view(" ") : text.substr(i, 1));
            ++i;
        }
        if (lines_.size() > 1 && !lines_.back().rule && !lines_.back().bullet &&
            lines_.back().runs.empty())
            lines_.pop_back();
        return std::move(lines_);
    }

private:
    size_t Entity(std::string_view text) {
        static constexpr std::array<std::pair<std::string_view, char>, 4> kEntities{
            {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}}};
        for (const auto& [name, ch] : kEntities) {
            if (text.starts_with(name)) {
                Append(std::string_view(&ch, 1));
                return name.size();
            }
        }
        Append("&");
        return 1;
    }

    bool Apply(const Tag& tag) {
        const std::string_view n = tag.name;
        const auto is = [&](std::string_view name) { return EqualsNoCase(n, name); };
        if (is("B") || is("I") || is("U")) {
            int& depth = is("B") ? bold_ : is("I") ? italic_ : underline_;
            depth = tag.closing ? std::max(depth - 1, 0) : depth + 1;
            return true;
        }
        if (is("FONT")) {
            if (tag.closing) {
                if (!fonts_.empty())
                    fonts_.pop_back();
                return true;
            }
            FontPart part = fonts_.empty() ? FontPart{} : fonts_.back();
            for (const Attribute& a : tag.attributes) {
                if (EqualsNoCase(a.name, "face") && !a.value.empty() &&
                    a.value.size() <= kMaxFaceLength)
                    part.face = std::string(a.value);
                else if (EqualsNoCase(a.name, "size") && ParseSize(a.value) > 0)
                    part.size = ParseSize(a.value);
                else if (EqualsNoCase(a.name, "color"))
                    if (auto rgb = ParseColor(a.value))
                        part.color = rgb;
            }
            fonts_.push_back(std::move(part));
            return true;
        }
        if (is("BR")) {
            if (!tag.closing)
                NewLine(lines_.back().listLevel);
            return true;
        }
        if (is("HR")) {
            if (!tag.closing) {
                if (!Current().runs.empty() || Current().bullet)
                    NewLine(level_);
                Current().rule = true;
                NewLine(level_);
            }
            return true;
        }
        if (is("UL")) {
            level_ = tag.closing ? std::max(level_ - 1, 0) : level_ + 1;
            if (!Current().runs.empty() || Current().bullet || Current().rule)
                NewLine(level_);
            else
                Current().listLevel = level_;
            return true;
        }
        if (is("LI")) {
            if (!tag.closing) {
                if (!Current().runs.empty() || Current().bullet || Current().rule)
                    NewLine(level_);
                Current().bullet = true;
                Current().listLevel = std::max(level_, 1);
            }
            return true;
        }
        return false;
    }

    Line& Current() { return lines_.back(); }

    void NewLine(int level) {
        extendLastRun_ = false;
        lines_.emplace_back();
        lines_.back().listLevel = level;
    }

    Style CurrentStyle() const {
        Style s;
        s.bold = bold_ > 0;
        s.italic = italic_ > 0;
        s.underline = underline_ > 0;
        if (!fonts_.empty()) {
            s.face = fonts_.back().face;
            s.size = fonts_.back().size;
            s.color = fonts_.back().color;
        }
        return s;
    }

    // Text goes on in the last run until a tag changes something; only then is the style made
    // and compared again, so a long text costs no more per character than a short one.
    void Append(std::string_view text) {
        std::vector<markup::Run>& runs = Current().runs;
        if (extendLastRun_) {
            runs.back().text += text;
            return;
        }
        if (styleStale_) {
            style_ = CurrentStyle();
            styleStale_ = false;
        }
        if (!runs.empty() && runs.back().style == style_)
            runs.back().text += text;
        else
            runs.push_back(markup::Run{std::string(text), style_});
        extendLastRun_ = true;
    }

    TextBreaks breaks_;
    std::vector<Line> lines_;
    std::vector<FontPart> fonts_;
    Style style_;                // the style of the text at this point, once made
    bool styleStale_ = true;     // a tag has changed the style since it was made
    bool extendLastRun_ = false; // the last run of the current line has style_
    int bold_ = 0, italic_ = 0, underline_ = 0;
    int level_ = 0;
};

} // namespace

std::vector<Line> ParseMarkup(std::string_view markup, TextBreaks breaks) {
    return Parser(breaks).Run(markup);
}

std::string PlainTextOf(const std::vector<Line>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        for (const Run& run : lines[i].runs)
            out += run.text;
    }
    return out;
}

} // namespace kolmaro::markup
