#include "print/PrintSettingsFile.h"

#include "base/HexDigit.h"

#include <cstdint>
#include <limits>

namespace kolmaro {

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

const char* YesNo(bool b) {
    return b ? "Y" : "N";
}

// The reads of one section; every read returns the key's value by the key's rule.
class Reader {
public:
    Reader(const ProfileFile& file, std::string_view section) : file_(file), section_(section) {}

    std::string String(const char* key, const char* def) const {
        return file_.Value(section_, key).value_or(def);
    }
    std::int32_t Integer(const char* key, std::int32_t def) const {
        const std::optional<std::string> text = file_.Value(section_, key);
        if (!text)
            return def;
        return ReadProfileInteger(*text).value_or(def);
    }
    // An integer within lo .. hi; anything else is the default.
    std::int32_t Bounded(const char* key, std::int32_t def, std::int32_t lo,
                         std::int32_t hi) const {
        const std::int32_t v = Integer(key, def);
        return v >= lo && v <= hi ? v : def;
    }
    int Size(const char* key, int def) const { return Bounded(key, def, 0, kMaxPaperSize); }
    bool Boolean(const char* key, const char* def) const {
        // Only the exact text "Y" is true; the profile functions drop the blanks around a value.
        return Trimmed(String(key, def)) == "Y";
    }
    TPrintPosition Position(const char* key) const {
        const std::int32_t v = Integer(key, 0);
        return v >= ppTopLeft && v <= ppBottomCenter ? static_cast<TPrintPosition>(v) : ppNone;
    }
    // An enumeration whose out-of-range numbers leave the setting as it was.
    template <class E> void Enumeration(const char* key, std::int32_t last, E& setting) const {
        const std::int32_t v = Integer(key, 0);
        if (v >= 0 && v <= last)
            setting = static_cast<E>(v);
    }
    void Font(const std::string& prefix, PrintFont& font) const {
        font.Name = String((prefix + "Name").c_str(), "Arial");
        font.Size = Bounded((prefix + "Size").c_str(), 10, 1, kMaxFontPoints);
        const std::int32_t style = Integer((prefix + "Style").c_str(), 0);
        font.Style |= static_cast<TFontStyles>(style) & kAllFontStyles;
        font.Color = Integer((prefix + "Color").c_str(), 0);
    }

private:
    const ProfileFile& file_;
    std::string_view section_;
};

void StoreFont(ProfileFile& file, std::string_view section, const std::string& prefix,
               const PrintFont& font) {
    file.SetValue(section, prefix + "Name", font.Name);
    file.SetValue(section, prefix + "Size", std::to_string(font.Size));
    file.SetValue(section, prefix + "Style", std::to_string(font.Style & kAllFontStyles));
    file.SetValue(section, prefix + "Color", std::to_string(font.Color));
}

} // namespace

std::optional<std::int32_t> ReadProfileInteger(std::string_view text) {
    const std::string_view t = Trimmed(text);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        std::uint64_t v = 0;
        for (char c : t.substr(2)) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
            if (v > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
    std::string_view digits = t;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

void StorePrintOptions(const TPrintsettings& s, ProfileFile& file, std::string_view section) {
    const auto put = [&](const char* key, const std::string& value) {
        file.SetValue(section, key, value);
    };
    const auto num = [&](const char* key, long long value) { put(key, std::to_string(value)); };
    num("ColumnSpacing", s.ColumnSpacing);
    num("RowSpacing", s.RowSpacing);
    num("TitleSpacing", s.TitleSpacing);
    num("FixedHeight", s.FixedHeight);
    num("FixedWidth", s.FixedWidth);
    put("Centered", YesNo(s.Centered));
    put("NoAutoSize", YesNo(s.NoAutoSize));
    put("UseFixedHeight", YesNo(s.UseFixedHeight));
    put("UseFixedWidth", YesNo(s.UseFixedWidth));
    put("RepeatFixedRows", YesNo(s.RepeatFixedRows));
    put("RepeatFixedCols", YesNo(s.RepeatFixedCols));
    num("Borders", s.Borders);
    num("BorderStyle", s.BorderStyle);
    num("Date", s.Date);
    num("PageNr", s.PageNr);
    num("Title", s.Title);
    num("Time", s.Time);
    put("DateFormat", s.DateFormat);
    put("TitleText", s.TitleText);
    num("FooterSize", s.FooterSize);
    num("HeaderSize", s.HeaderSize);
    num("LeftSize", s.LeftSize);
    num("RightSize", s.RightSize);
    num("FitToPage", s.FitToPage);
    StoreFont(file, section, "Font", s.Font);
    StoreFont(file, section, "HeaderFont", s.HeaderFont);
    StoreFont(file, section, "FooterFont", s.FooterFont);
    put("PageNumSep", s.PageNumSep);
    put("PageSuffix", s.PageSuffix);
    put("PagePrefix", s.PagePrefix);
    num("Orientation", s.Orientation);
    std::string lines;
    for (const std::string& line : s.TitleLines)
        lines += line + "\r\n";
    put("TitleLines", lines);
}

void StorePrintOptions(const TPrintsettings& settings, const std::string& fileName,
                       std::string_view section) {
    const std::string path = ProfileFile::PathOf(fileName);
    ProfileFile file = ProfileFile::Load(path);
    StorePrintOptions(settings, file, section);
    file.Save(path);
}

void RestorePrintOptions(TPrintsettings& s, const ProfileFile& file, std::string_view section) {
    const Reader r(file, section);
    s.ColumnSpacing = r.Size("ColumnSpacing", 20);
    s.RowSpacing = r.Size("RowSpacing", 20);
    s.TitleSpacing = r.Size("TitleSpacing", 20);
    s.FixedHeight = r.Size("FixedHeight", 0);
    s.FixedWidth = r.Size("FixedWidth", 0);
    s.Centered = r.Boolean("Centered", "Y");
    s.NoAutoSize = r.Boolean("NoAutoSize", "N");
    s.UseFixedHeight = r.Boolean("UseFixedHeight", "N");
    s.UseFixedWidth = r.Boolean("UseFixedWidth", "N");
    s.RepeatFixedRows = r.Boolean("RepeatFixedRows", "N");
    s.RepeatFixedCols = r.Boolean("RepeatFixedCols", "N");
    s.DateFormat = r.String("DateFormat", "");
    s.TitleText = r.String("TitleText", "");
    s.FooterSize = r.Size("FooterSize", 100);
    s.HeaderSize = r.Size("HeaderSize", 100);
    s.LeftSize = r.Size("LeftSize", 100);
    s.RightSize = r.Size("RightSize", 100);
    s.PageNumSep = r.String("PageNumSep", "");
    s.PageSuffix = r.String("PageSuffix", "");
    s.PagePrefix = r.String("PagePrefix", "");
    r.Enumeration("Borders", pbCustom, s.Borders);
    r.Enumeration("BorderStyle", psInsideFrame, s.BorderStyle);
    s.Date = r.Position("Date");
    s.PageNr = r.Position("PageNr");
    s.Title = r.Position("Title");
    s.Time = r.Position("Time");
    r.Enumeration("FitToPage", fpCustom, s.FitToPage);
    r.Font("Font", s.Font);
    r.Font("HeaderFont", s.HeaderFont);
    r.Font("FooterFont", s.FooterFont);
    s.TitleLines = SplitTextLines(r.String("TitleLines", ""));
    r.Enumeration("Orientation", poLandscape, s.Orientation);
}

std::string RestorePrintOptions(TPrintsettings& settings, const std::string& fileName,
                                std::string_view section) {
    const std::string path = ProfileFile::PathOf(fileName);
    std::string problem;
    RestorePrintOptions(settings, ProfileFile::Load(path, problem), section);
    if (problem.empty())
        return {};
    return "Cannot read the settings file " + path + ": " + problem +
           "; the print settings are the defaults";
}

} // namespace kolmaro
