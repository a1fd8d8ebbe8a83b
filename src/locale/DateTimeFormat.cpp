#include "locale/DateTimeFormat.h"

#include "base/AsciiCase.h"
#include "base/CalendarDays.h"
#include "base/LocalTime.h"
#include "locale/RegionalSettings.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace kolmaro {

namespace {

// ---- Calendar arithmetic -------------------------------------------------------------------

constexpr std::int64_t MsPerDay = 86'400'000;
constexpr std::int64_t UnixEpochDay = kUnixEpochDay;

// A decoded value: calendar fields plus the day of the week (1 = Sunday, as the platform counts).
struct Decoded {
    CivilTime t;
    int dayOfWeek = 1;
};

Decoded DecodeFull(DateTimeValue value) {
    // Round the whole value, not its parts, so a fraction that rounds up to a full day carries
    // into the date. For days before 1899-12-30 the fraction still counts forwards from midnight.
    double scaled = std::round(value * static_cast<double>(MsPerDay));
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e17) // far outside any calendar we show
        scaled = 0;
    const std::int64_t total = static_cast<std::int64_t>(scaled);
    const std::int64_t day = total / MsPerDay; // towards zero, like the platform's Trunc
    std::int64_t ms = total % MsPerDay;
    if (ms < 0)
        ms = -ms;
    const std::int64_t unixDay = day - UnixEpochDay;
    const CivilDate ymd = CivilFromDays(unixDay);
    Decoded out;
    out.t.year = ymd.year;
    out.t.month = ymd.month;
    out.t.day = ymd.day;
    out.t.hour = static_cast<int>(ms / 3'600'000);
    out.t.minute = static_cast<int>(ms / 60'000 % 60);
    out.t.second = static_cast<int>(ms / 1000 % 60);
    out.t.millisecond = static_cast<int>(ms % 1000);
    // 1970-01-01 was a Thursday (5).
    out.dayOfWeek = static_cast<int>(((unixDay + 4) % 7 + 7) % 7) + 1;
    return out;
}

// ---- Formatting ----------------------------------------------------------------------------

constexpr std::string_view ShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view LongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
constexpr std::string_view ShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view LongMonthNames[] = {"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (AsciiUpper(text[pos + i]) != word[i])
            return false;
    return true;
}

// Appends `n` in decimal with at least `digits` digits, zero-padded.
void AppendNumber(std::string& out, int n, int digits) {
    char buf[16];
    int len = 0;
    unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do {
        buf[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (n < 0)
        out.push_back('-');
    for (int i = len; i < digits; ++i)
        out.push_back('0');
    while (len > 0)
        out.push_back(buf[--len]);
}

// How many letters from `i` on are the same as the one at `i`, whatever their case.
std::size_t RunLength(std::string_view format, std::size_t i) {
    const char upper = AsciiUpper(format[i]);
    std::size_t c = 1;
    while (i + c < format.size() && AsciiUpper(format[i + c]) == upper)
        ++c;
    return c;
}

// Whether an am/pm marker follows an hour token, which puts the hour on the 12-hour clock: the
// platform looks ahead up to the first unquoted "a" or the next hour token.
bool MarkerFollows(std::string_view format, std::size_t from) {
    bool quoted = false;
    for (std::size_t p = from; p < format.size(); ++p) {
        const char ch = format[p];
        if ((ch == 'a' || ch == 'A') && !quoted)
            return StartsWithNoCase(format, p, "AM/PM") || StartsWithNoCase(format, p, "A/P") ||
                   StartsWithNoCase(format, p, "AMPM");
        if ((ch == 'h' || ch == 'H') && !quoted)
            return false;
        if (ch == '\'' || ch == '"')
            quoted = !quoted;
    }
    return false;
}

class Formatter {
public:
    Formatter(DateTimeValue value, const RegionalSettings& rs, std::string& out)
        : d_(DecodeFull(value)), rs_(rs), out_(out) {}

    void Append(std::string_view format, int level) {
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < format.size()) {
            char token = AsciiUpper(format[i]);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            i += AppendToken(format, i, token, level);
        }
    }

private:
    // Appends the token that starts at `i` and answers how many characters of `format` it took.
    std::size_t AppendToken(std::string_view format, std::size_t i, char token, int level) {
        switch (token) {
        case 'Y':
            return AppendYear(RunLength(format, i));
        case 'M':
            return AppendMonth(RunLength(format, i));
        case 'D':
            return AppendDay(RunLength(format, i), level);
        case 'H':
            return AppendHour(format, i);
        case 'N':
            return AppendField(d_.t.minute, RunLength(format, i), 2);
        case 'S':
            return AppendField(d_.t.second, RunLength(format, i), 2);
        case 'Z':
            return AppendField(d_.t.millisecond, RunLength(format, i), 3);
        case 'T':
            return AppendTime(RunLength(format, i), level);
        case 'C':
            return AppendDateAndTime(RunLength(format, i), level);
        case 'A':
            return AppendMarker(format, i);
        case '/':
            out_.push_back(rs_.dateSeparator);
            return 1;
        case ':':
            out_.push_back(rs_.timeSeparator);
            return 1;
        case '\'':
        case '"':
            return AppendQuoted(format, i);
        default:
            out_.push_back(format[i]);
            return 1;
        }
    }

    std::size_t AppendYear(std::size_t c) {
        if (c <= 2)
            AppendNumber(out_, d_.t.year % 100, 2);
        else
            AppendNumber(out_, d_.t.year, 4);
        return c;
    }

    std::size_t AppendMonth(std::size_t c) {
        if (c <= 2)
            AppendNumber(out_, d_.t.month, static_cast<int>(c));
        else
            out_.append(c == 3 ? ShortMonthNames[d_.t.month - 1] : LongMonthNames[d_.t.month - 1]);
        return c;
    }

    std::size_t AppendDay(std::size_t c, int level) {
        if (c <= 2)
            AppendNumber(out_, d_.t.day, static_cast<int>(c));
        else if (c == 3)
            out_.append(ShortDayNames[d_.dayOfWeek - 1]);
        else if (c == 4)
            out_.append(LongDayNames[d_.dayOfWeek - 1]);
        else // there is no long date format among the settings; the short one stands in
            Nested(rs_.shortDateFormat, level);
        return c;
    }

    std::size_t AppendHour(std::string_view format, std::size_t i) {
        const std::size_t c = RunLength(format, i);
        if (MarkerFollows(format, i + c))
            twelveHour_ = true;
        int h = d_.t.hour;
        if (twelveHour_) {
            if (h == 0)
                h = 12;
            else if (h > 12)
                h -= 12;
        }
        AppendNumber(out_, h, c >= 2 ? 2 : 1);
        return c;
    }

    // A number written with one digit at least and `widest` at most, as the token repeats.
    std::size_t AppendField(int value, std::size_t c, std::size_t widest) {
        AppendNumber(out_, value, static_cast<int>(c >= widest ? widest : c));
        return c;
    }

    std::size_t AppendTime(std::size_t c, int level) {
        if (c == 1)
            Nested(ShortTimeFormat(), level);
        else
            Nested(rs_.longTimeFormat, level);
        return c;
    }

    std::size_t AppendDateAndTime(std::size_t c, int level) {
        Nested(rs_.shortDateFormat, level);
        if (d_.t.hour != 0 || d_.t.minute != 0 || d_.t.second != 0) {
            out_.push_back(' ');
            Nested(rs_.longTimeFormat, level);
        }
        return c;
    }

    // A literal up to the matching quote, or to the end of an unterminated one.
    std::size_t AppendQuoted(std::string_view format, std::size_t i) {
        const std::size_t close = format.find(format[i], i + 1);
        const std::size_t end = close == std::string_view::npos ? format.size() : close;
        out_.append(format.substr(i + 1, end - i - 1));
        return close == std::string_view::npos ? format.size() - i : close + 1 - i;
    }

    // Formats nest only two levels deep, so a format that names itself cannot loop.
    void Nested(std::string_view format, int level) {
        if (level < 2)
            Append(format, level + 1);
    }

    // The long time format without its seconds: the settings carry no short time format.
    std::string ShortTimeFormat() const {
        std::string f = rs_.longTimeFormat;
        for (std::size_t p = 0; p < f.size(); ++p) {
            if (AsciiUpper(f[p]) != 'S')
                continue;
            std::size_t e = p;
            while (e < f.size() && AsciiUpper(f[e]) == 'S')
                ++e;
            std::size_t b = p;
            if (b > 0 && f[b - 1] == ':')
                --b;
            f.erase(b, e - b);
            break;
        }
        return f;
    }

    std::size_t AppendMarker(std::string_view format, std::size_t i) {
        const bool pm = d_.t.hour >= 12;
        if (StartsWithNoCase(format, i, "AM/PM")) {
            out_.append(format.substr(pm ? i + 3 : i, 2));
            twelveHour_ = true;
            return 5;
        }
        if (StartsWithNoCase(format, i, "A/P")) {
            out_.push_back(format[pm ? i + 2 : i]);
            twelveHour_ = true;
            return 3;
        }
        if (StartsWithNoCase(format, i, "AMPM")) {
            out_.append(pm ? rs_.timePMString : rs_.timeAMString);
            twelveHour_ = true;
            return 4;
        }
        if (StartsWithNoCase(format, i, "AAAA")) {
            out_.append(LongDayNames[d_.dayOfWeek - 1]);
            return 4;
        }
        if (StartsWithNoCase(format, i, "AAA")) {
            out_.append(ShortDayNames[d_.dayOfWeek - 1]);
            return 3;
        }
        out_.push_back(format[i]);
        return 1;
    }

    Decoded d_;
    const RegionalSettings& rs_;
    std::string& out_;
    bool twelveHour_ = false;
};

// ---- Translating strftime formats ----------------------------------------------------------

bool IsAsciiPunct(char c) {
    return c > 0x20 && c < 0x7F && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
           !(c >= 'A' && c <= 'Z');
}

// One conversion of a strftime format: the letter at `end`, after the flags, width and E/O
// modifier that belong to it.
struct PosixConversion {
    std::size_t end;
    bool unpadded; // a "-" or "_" flag
};

// The conversion whose "%" is at `i`, or one with `end` at the format's end when the format
// stops before its letter.
PosixConversion ReadPosixConversion(std::string_view format, std::size_t i) {
    PosixConversion conv{i + 1, false};
    std::size_t& j = conv.end;
    for (; j < format.size() && std::string_view("_-0^#").find(format[j]) != std::string_view::npos;
         ++j)
        conv.unpadded = conv.unpadded || format[j] == '-' || format[j] == '_';
    while (j < format.size() && format[j] >= '0' && format[j] <= '9')
        ++j;
    if (j < format.size() && (format[j] == 'E' || format[j] == 'O'))
        ++j;
    return conv;
}

// What a conversion for a whole format (%x, %X, %r, %D, %T, %R, %F) stands for; nullopt for any
// other conversion.
std::optional<std::string_view> WholeFormat(char conversion, const PosixTimeFormats& f) {
    switch (conversion) {
    case 'x':
        return f.date;
    case 'X':
        return f.time;
    case 'r':
        return f.timeAmPm.empty() ? std::string_view("%I:%M:%S %p") : f.timeAmPm;
    case 'D':
        return "%m/%d/%y";
    case 'T':
        return "%H:%M:%S";
    case 'R':
        return "%H:%M";
    case 'F':
        return "%Y-%m-%d";
    default:
        return std::nullopt;
    }
}

// Replaces the conversions that stand for whole formats by what they stand for, so that the
// separators and fields inside them are seen.
std::string ExpandPosixFormat(std::string_view format, const PosixTimeFormats& f, int level = 0) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const std::size_t j = ReadPosixConversion(format, i).end;
        if (j == format.size()) {
            out.append(format.substr(i));
            break;
        }
        const std::optional<std::string_view> whole = WholeFormat(format[j], f);
        if (!whole)
            out.append(format.substr(i, j - i + 1));
        else if (level < 3) // a locale whose formats name each other cannot loop
            out += ExpandPosixFormat(*whole, f, level + 1);
        i = j;
    }
    return out;
}

// The first punctuation mark outside the conversions: the locale's separator.
char PosixSeparator(std::string_view format, char fallback) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            ++i;
            while (i < format.size() &&
                   !((format[i] >= 'a' && format[i] <= 'z') ||
                     (format[i] >= 'A' && format[i] <= 'Z') || format[i] == '%'))
                ++i;
            if (i < format.size() && (format[i] == 'E' || format[i] == 'O'))
                ++i;
            continue;
        }
        if (IsAsciiPunct(format[i]))
            return format[i];
    }
    return fallback;
}

// A character outside the conversions: the separator as its token, the language's own marks and
// letters quoted, the rest as it is.
void AppendPosixLiteral(std::string& out, char c, char separator, char separatorToken) {
    if (c == separator) {
        out += separatorToken;
    } else if (c == '"') {
        out += "'\"'";
    } else if (c == '/' || c == ':' || c == '\'' || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z')) {
        out += '"';
        out += c;
        out += '"';
    } else {
        out += c;
    }
}

// The platform's token for a strftime conversion; empty for those that have no place in the
// report's dates (the century, week and day numbers, the zone).
std::string_view PlatformToken(char conversion, bool unpadded) {
    switch (conversion) {
    case 'd':
        return unpadded ? "d" : "dd";
    case 'e':
        return "d";
    case 'm':
        return unpadded ? "m" : "mm";
    case 'y':
    case 'Y':
    case 'g':
    case 'G':
        return "yyyy";
    case 'b':
    case 'h':
        return "mmm";
    case 'B':
        return "mmmm";
    case 'a':
        return "ddd";
    case 'A':
        return "dddd";
    case 'H':
    case 'I':
        return unpadded ? "h" : "hh";
    case 'k':
    case 'l':
        return "h";
    case 'M':
        return unpadded ? "n" : "nn";
    case 'S':
        return unpadded ? "s" : "ss";
    case 'p':
    case 'P':
        return "AMPM";
    case 'n':
    case 't':
        return " ";
    case '%':
        return "%";
    default:
        return {};
    }
}

void DropTrailingBlanks(std::string& out) {
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
}

// Translates an expanded strftime format into the platform's formatting language: conversions
// renamed, the separator written as "/" or ":", letters and the language's own marks quoted, the
// time zone dropped (the report shows none). Years are always written with four digits: a
// two-digit year makes a report ambiguous and its dates unsortable.
std::string ConvertPosixFormat(std::string_view format, char separator, char separatorToken) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            AppendPosixLiteral(out, format[i], separator, separatorToken);
            continue;
        }
        const PosixConversion conv = ReadPosixConversion(format, i);
        if (conv.end == format.size())
            break;
        i = conv.end;
        if (format[i] == 'Z' || format[i] == 'z')
            DropTrailingBlanks(out); // the zone goes together with the blank that set it apart
        else
            out += PlatformToken(format[i], conv.unpadded);
    }
    DropTrailingBlanks(out);
    return out;
}

} // namespace

TranslatedPosixFormat TranslatePosixFormat(std::string_view format, const PosixTimeFormats& all,
                                           char separatorToken, char fallbackSeparator) {
    const std::string expanded = ExpandPosixFormat(format, all);
    const char separator = PosixSeparator(expanded, fallbackSeparator);
    return {ConvertPosixFormat(expanded, separator, separatorToken), separator};
}

DateTimeValue EncodeDateTime(const CivilTime& t) {
    const std::int64_t day = DaysFromCivil(t.year, t.month, t.day) + UnixEpochDay;
    const double fraction =
        static_cast<double>(((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond) /
        static_cast<double>(MsPerDay);
    // Before day 0 the fraction still counts forwards from midnight, so it is subtracted.
    return day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
}

CivilTime DecodeDateTime(DateTimeValue value) {
    return DecodeFull(value).t;
}

std::string FormatDateTime(const std::string& format, DateTimeValue value,
                           const RegionalSettings& rs) {
    std::string out;
    out.reserve(32);
    Formatter f(value, rs, out);
    f.Append(format.empty() ? std::string_view("c") : std::string_view(format), 0);
    return out;
}

} // namespace kolmaro
