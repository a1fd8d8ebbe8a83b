#include "RegionalSettings.h"
#include "CalendarDays.h"

#include "LocalTime.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

bool IsAsciiPunct(char16_t c) {
    return c < 0x80 && c > 0x20 && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
           !(c >= 'A' && c <= 'Z');
}

// The first ASCII punctuation mark outside quotes in a Qt pattern: the locale's separator.
char FindSeparator(const QString& pattern, char fallback) {
    bool quoted = false;
    for (QChar qc : pattern) {
        const char16_t c = qc.unicode();
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsAsciiPunct(c))
            return static_cast<char>(c);
    }
    return fallback;
}

// Translates a Qt date/time pattern into the platform's formatting language: tokens renamed,
// the separator written as "/" or ":", literals quoted, the time zone dropped (the report shows
// none).
std::string ConvertQtPattern(const QString& qt, char separator, char separatorToken) {
    std::string out;
    auto appendLiteral = [&out](QChar c) {
        const QString s(c);
        if (c == '"')
            out += "'\"'";
        else
            out += '"' + s.toStdString() + '"';
    };
    const qsizetype n = qt.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = qt[i];
        qsizetype run = 1;
        while (i + run < n && qt[i + run] == c)
            ++run;
        const char16_t u = c.unicode();
        switch (u) {
        case 'd':
            out.append(static_cast<std::size_t>(std::min<qsizetype>(run, 4)), 'd');
            break;
        case 'M':
            out.append(static_cast<std::size_t>(std::min<qsizetype>(run, 4)), 'm');
            break;
        case 'y':
            out += run <= 2 ? "yy" : "yyyy";
            break;
        case 'h':
        case 'H':
            out += run >= 2 ? "hh" : "h";
            break;
        case 'm':
            out += run >= 2 ? "nn" : "n";
            break;
        case 's':
            out += run >= 2 ? "ss" : "s";
            break;
        case 'z':
            out += run >= 3 ? "zzz" : "z";
            break;
        case 'a':
        case 'A':
            // "AP", "ap", "A" and "a" are all the locale's AM/PM text.
            out += "AMPM";
            run = 1;
            if (i + 1 < n && (qt[i + 1] == 'p' || qt[i + 1] == 'P'))
                run = 2;
            break;
        case 't': {
            // Drop the zone together with the blank that set it apart.
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            while (i + run < n && qt[i + run].isSpace())
                ++run;
            break;
        }
        case '\'': {
            if (run >= 2) { // "''" is one quote character
                for (qsizetype k = 0; k < run / 2; ++k)
                    out += "\"'\"";
                run -= run % 2;
                break;
            }
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (qt[j] == '\'') {
                    if (j + 1 < n && qt[j + 1] == '\'') {
                        appendLiteral(QChar('\''));
                        ++j;
                        continue;
                    }
                    break;
                }
                appendLiteral(qt[j]);
            }
            run = j - i + 1;
            break;
        }
        default:
            run = 1;
            if (u == static_cast<unsigned char>(separator))
                out.push_back(separatorToken);
            else if (u == '/' || u == ':' || u == '"' || (u < 0x80 && c.isLetter()))
                appendLiteral(c);
            else
                out += QString(c).toStdString();
            break;
        }
        i += run;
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

} // namespace

RegionalSettings RegionalSettings::FromSystemLocale() {
    const RegionalSettings us = UnitedStates();
    RegionalSettings rs = us;
    const QLocale locale = QLocale::system();

    const QString datePattern = locale.dateFormat(QLocale::ShortFormat);
    const QString timePattern = locale.timeFormat(QLocale::LongFormat);
    rs.dateSeparator = FindSeparator(datePattern, us.dateSeparator);
    rs.timeSeparator = FindSeparator(timePattern, us.timeSeparator);
    const std::string date = ConvertQtPattern(datePattern, rs.dateSeparator, '/');
    const std::string time = ConvertQtPattern(timePattern, rs.timeSeparator, ':');
    rs.shortDateFormat = date.empty() ? us.shortDateFormat : date;
    rs.longTimeFormat = time.empty() ? us.longTimeFormat : time;

    rs.decimalSeparator = SingleChar(locale.decimalPoint(), us.decimalSeparator);
    rs.thousandSeparator = SingleChar(locale.groupSeparator(), us.thousandSeparator);
    const QString am = locale.amText();
    const QString pm = locale.pmText();
    if (!am.isEmpty() && !pm.isEmpty()) {
        rs.timeAMString = am.toStdString();
        rs.timePMString = pm.toStdString();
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

std::string LocaleUpperCase(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

} // namespace kolmaro
