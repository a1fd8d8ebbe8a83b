#include "locale/RegionalSettings.h"
#include "base/CalendarDays.h"

#include "base/LocalTime.h"

#include <QLocale>
#include <QString>

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace kolmaro {

namespace {

// ---- Calendar arithmetic -------------------------------------------------------------------

constexpr std::int64_t MsPerDay = 86'400'000;
constexpr std::int64_t UnixEpochDay = kUnixEpochDay;

struct Ymd {
    int year, month, day;
};

constexpr Ymd CivilFromDays(std::int64_t z) {
    z += 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

static_assert(CivilFromDays(-UnixEpochDay).year == 1899);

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
    const Ymd ymd = CivilFromDays(unixDay);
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

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Upper(text[pos + i]) != word[i])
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

class Formatter {
public:
    Formatter(DateTimeValue value, const RegionalSettings& rs, std::string& out)
        : d_(DecodeFull(value)), rs_(rs), out_(out) {}

    void Append(std::string_view format, int level) {
        char lastToken = ' ';
        std::size_t i = 0;
        const std::size_t n = format.size();
        auto count = [&](char upper) {
            std::size_t c = 1;
            while (i + c < n && Upper(format[i + c]) == upper)
                ++c;
            return c;
        };
        while (i < n) {
            const char starter = format[i];
            char token = Upper(starter);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            switch (token) {
            case 'Y': {
                const std::size_t c = count('Y');
                if (c <= 2)
                    AppendNumber(out_, d_.t.year % 100, 2);
                else
                    AppendNumber(out_, d_.t.year, 4);
                i += c;
                break;
            }
            case 'M': {
                const std::size_t c = count('M');
                if (c <= 2)
                    AppendNumber(out_, d_.t.month, static_cast<int>(c));
                else
                    out_.append(c == 3 ? ShortMonthNames[d_.t.month - 1]
                                       : LongMonthNames[d_.t.month - 1]);
                i += c;
                break;
            }
            case 'D': {
                const std::size_t c = count('D');
                if (c <= 2)
                    AppendNumber(out_, d_.t.day, static_cast<int>(c));
                else if (c == 3)
                    out_.append(ShortDayNames[d_.dayOfWeek - 1]);
                else if (c == 4)
                    out_.append(LongDayNames[d_.dayOfWeek - 1]);
                else // there is no long date format among the settings; the short one stands in
                    Nested(rs_.shortDateFormat, level);
                i += c;
                break;
            }
            case 'H': {
                const std::size_t c = count('H');
                // Whether a marker follows decides the 12-hour clock: look ahead up to the first
                // unquoted "a" or the next hour token, as the platform does.
                bool quoted = false;
                for (std::size_t p = i + c; p < n; ++p) {
                    const char ch = format[p];
                    if ((ch == 'a' || ch == 'A') && !quoted) {
                        if (StartsWithNoCase(format, p, "AM/PM") ||
                            StartsWithNoCase(format, p, "A/P") ||
                            StartsWithNoCase(format, p, "AMPM"))
                            twelveHour_ = true;
                        break;
                    }
                    if ((ch == 'h' || ch == 'H') && !quoted)
                        break;
                    if (ch == '\'' || ch == '"')
                        quoted = !quoted;
                }
                int h = d_.t.hour;
                if (twelveHour_) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                AppendNumber(out_, h, c >= 2 ? 2 : 1);
                i += c;
                break;
            }
            case 'N': {
                const std::size_t c = count(Upper(starter));
                AppendNumber(out_, d_.t.minute, c >= 2 ? 2 : 1);
                i += c;
                break;
            }
            case 'S': {
                const std::size_t c = count('S');
                AppendNumber(out_, d_.t.second, c >= 2 ? 2 : 1);
                i += c;
                break;
            }
            case 'Z': {
                const std::size_t c = count('Z');
                AppendNumber(out_, d_.t.millisecond, c >= 3 ? 3 : static_cast<int>(c));
                i += c;
                break;
            }
            case 'T': {
                const std::size_t c = count('T');
                if (c == 1)
                    Nested(ShortTimeFormat(), level);
                else
                    Nested(rs_.longTimeFormat, level);
                i += c;
                break;
            }
            case 'C': {
                const std::size_t c = count('C');
                Nested(rs_.shortDateFormat, level);
                if (d_.t.hour != 0 || d_.t.minute != 0 || d_.t.second != 0) {
                    out_.push_back(' ');
                    Nested(rs_.longTimeFormat, level);
                }
                i += c;
                break;
            }
            case 'A':
                i += AppendMarker(format, i);
                break;
            case '/':
                out_.push_back(rs_.dateSeparator);
                ++i;
                break;
            case ':':
                out_.push_back(rs_.timeSeparator);
                ++i;
                break;
            case '\'':
            case '"': {
                const std::size_t close = format.find(starter, i + 1);
                const std::size_t end = close == std::string_view::npos ? n : close;
                out_.append(format.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? n : close + 1;
                break;
            }
            default:
                out_.push_back(starter);
                ++i;
                break;
            }
        }
    }

private:
    // Formats nest only two levels deep, so a format that names itself cannot loop.
    void Nested(std::string_view format, int level) {
        if (level < 2)
            Append(format, level + 1);
    }

    // The long time format without its seconds: the settings carry no short time format.
    std::string ShortTimeFormat() const {
        std::string f = rs_.longTimeFormat;
        for (std::size_t p = 0; p < f.size(); ++p) {
            if (Upper(f[p]) != 'S')
                continue;
            std::size_t e = p;
            while (e < f.size() && Upper(f[e]) == 'S')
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

// ---- Reading the locale --------------------------------------------------------------------

bool IsAsciiPunct(char c) {
    return c > 0x20 && c < 0x7F && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
           !(c >= 'A' && c <= 'Z');
}

// The strftime formats of one locale's LC_TIME.
struct PosixTimeFormats {
    std::string date, time, timeAmPm;
};

// Replaces the conversions that stand for whole formats (%x, %X, %r, %D, %T, %R, %F) by what
// they stand for, so that the separators and fields inside them are seen.
std::string ExpandPosixFormat(std::string_view format, const PosixTimeFormats& f, int level = 0) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        // Flags, width and the E/O modifiers belong to the conversion that follows them.
        std::size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("_-0^#").find(format[j]) != std::string_view::npos)
            ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            ++j;
        if (j < format.size() && (format[j] == 'E' || format[j] == 'O'))
            ++j;
        if (j == format.size()) {
            out.append(format.substr(i));
            break;
        }
        std::string_view whole;
        switch (format[j]) {
        case 'x':
            whole = f.date;
            break;
        case 'X':
            whole = f.time;
            break;
        case 'r':
            whole = f.timeAmPm.empty() ? std::string_view("%I:%M:%S %p") : f.timeAmPm;
            break;
        case 'D':
            whole = "%m/%d/%y";
            break;
        case 'T':
            whole = "%H:%M:%S";
            break;
        case 'R':
            whole = "%H:%M";
            break;
        case 'F':
            whole = "%Y-%m-%d";
            break;
        default:
            out.append(format.substr(i, j - i + 1));
            i = j;
            continue;
        }
        if (level < 3) // a locale whose formats name each other cannot loop
            out += ExpandPosixFormat(whole, f, level + 1);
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

// Translates an expanded strftime format into the platform's formatting language: conversions
// renamed, the separator written as "/" or ":", letters and the language's own marks quoted, the
// time zone dropped (the report shows none). Years are always written with four digits: a
// two-digit year makes a report ambiguous and its dates unsortable.
std::string ConvertPosixFormat(std::string_view format, char separator, char separatorToken) {
    std::string out;
    auto literal = [&out](char c) {
        if (c == '"') {
            out += "'\"'";
        } else {
            out += '"';
            out += c;
            out += '"';
        }
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            if (c == separator)
                out += separatorToken;
            else if (c == '/' || c == ':' || c == '"' || c == '\'' || (c >= 'a' && c <= 'z') ||
                     (c >= 'A' && c <= 'Z'))
                literal(c);
            else
                out += c;
            continue;
        }
        bool unpadded = false;
        std::size_t j = i + 1;
        for (; j < format.size() &&
               std::string_view("_-0^#").find(format[j]) != std::string_view::npos;
             ++j)
            unpadded = unpadded || format[j] == '-' || format[j] == '_';
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            ++j;
        if (j < format.size() && (format[j] == 'E' || format[j] == 'O'))
            ++j;
        if (j == format.size())
            break;
        i = j;
        switch (format[j]) {
        case 'd':
            out += unpadded ? "d" : "dd";
            break;
        case 'e':
            out += "d";
            break;
        case 'm':
            out += unpadded ? "m" : "mm";
            break;
        case 'y':
        case 'Y':
        case 'g':
        case 'G':
            out += "yyyy";
            break;
        case 'b':
        case 'h':
            out += "mmm";
            break;
        case 'B':
            out += "mmmm";
            break;
        case 'a':
            out += "ddd";
            break;
        case 'A':
            out += "dddd";
            break;
        case 'H':
        case 'I':
            out += unpadded ? "h" : "hh";
            break;
        case 'k':
        case 'l':
            out += "h";
            break;
        case 'M':
            out += unpadded ? "n" : "nn";
            break;
        case 'S':
            out += unpadded ? "s" : "ss";
            break;
        case 'p':
        case 'P':
            out += "AMPM";
            break;
        case 'n':
        case 't':
            out += ' ';
            break;
        case '%':
            out += '%';
            break;
        case 'Z':
        case 'z':
            // Drop the zone together with the blank that set it apart.
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            break;
        default: // the century, week and day numbers have no place in the report's dates
            break;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// A separator character of the settings, or `fallback` when the locale's is not one byte.
char SingleChar(const QString& s, char fallback) {
    if (s.size() == 1) {
        const QChar c = s[0];
        if (c.unicode() < 0x80)
            return static_cast<char>(c.unicode());
        if (c.isSpace()) // no-break spaces group thousands in many locales
            return ' ';
    }
    return fallback;
}

RegionalSettings FromLocaleTime(locale_t time) {
    const PosixTimeFormats f{nl_langinfo_l(D_FMT, time), nl_langinfo_l(T_FMT, time),
                             nl_langinfo_l(T_FMT_AMPM, time)};
    return RegionalSettings::FromPosixFormats(
        f.date, f.time, f.timeAmPm, nl_langinfo_l(AM_STR, time), nl_langinfo_l(PM_STR, time));
}

} // namespace

RegionalSettings RegionalSettings::FromPosixFormats(const std::string& dateFormat,
                                                    const std::string& timeFormat,
                                                    const std::string& timeAmPmFormat,
                                                    const std::string& am, const std::string& pm) {
    const RegionalSettings us = UnitedStates();
    RegionalSettings rs = us;
    const PosixTimeFormats f{dateFormat, timeFormat, timeAmPmFormat};
    const std::string date = ExpandPosixFormat(dateFormat, f);
    const std::string time = ExpandPosixFormat(timeFormat, f);
    rs.dateSeparator = PosixSeparator(date, us.dateSeparator);
    rs.timeSeparator = PosixSeparator(time, us.timeSeparator);
    const std::string shortDate = ConvertPosixFormat(date, rs.dateSeparator, '/');
    const std::string longTime = ConvertPosixFormat(time, rs.timeSeparator, ':');
    rs.shortDateFormat = shortDate.empty() ? us.shortDateFormat : shortDate;
    rs.longTimeFormat = longTime.empty() ? us.longTimeFormat : longTime;
    if (!am.empty() && !pm.empty()) {
        rs.timeAMString = am;
        rs.timePMString = pm;
    }
    return rs;
}

std::optional<RegionalSettings> RegionalSettings::FromPosixLocale(const std::string& name) {
    locale_t time = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (time == static_cast<locale_t>(nullptr))
        return std::nullopt;
    RegionalSettings rs = FromLocaleTime(time);
    freelocale(time);
    return rs;
}

RegionalSettings RegionalSettings::FromSystemLocale() {
    // Dates and times follow the process's LC_TIME, as every other program here does; a locale
    // that is not installed leaves the process in the C locale, and so the settings too.
    RegionalSettings rs = FromPosixLocale("").value_or(*FromPosixLocale("C"));
    const QLocale locale = QLocale::system();
    rs.decimalSeparator = SingleChar(locale.decimalPoint(), rs.decimalSeparator);
    rs.thousandSeparator = SingleChar(locale.groupSeparator(), rs.thousandSeparator);
    // Case rules belong to the character category; they come with the language, whether or not
    // the C library has the locale installed.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            rs.caseLocale = value;
            break;
        }
    }
    return rs;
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

std::string LocaleUpperCase(std::string_view text, const RegionalSettings& rs) {
    // Making a QLocale from its name costs more than upper-casing a cell, and Find asks for every
    // cell with the same settings.
    thread_local std::string name;
    thread_local QLocale locale = QLocale::c();
    thread_local bool made = false;
    if (!made || name != rs.caseLocale) {
        name = rs.caseLocale;
        locale = QLocale(QString::fromStdString(name));
        made = true;
    }
    return locale.toUpper(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .toStdString();
}

} // namespace kolmaro
