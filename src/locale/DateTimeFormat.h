#pragma once
#include <string>
#include <string_view>

// The program's date-time values and their formatting language: the value's calendar fields,
// the text a format makes of it, and the translation of a locale's strftime formats into that
// language.
namespace kolmaro {

struct CivilTime;
struct RegionalSettings;

// The program's date-time value: days since 1899-12-30 plus the elapsed fraction of the day.
using DateTimeValue = double;

// The value of a calendar time; DecodeDateTime gives the fields back.
DateTimeValue EncodeDateTime(const CivilTime& t);
// Rounds to the nearest millisecond, so values made by EncodeDateTime decode to what went in.
CivilTime DecodeDateTime(DateTimeValue value);

// Formats `value` with `format` in the platform's formatting language (Delphi's FormatDateTime):
// c, d, dd, ddd, dddd, ddddd, m, mm, mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t, tt,
// am/pm, a/p, ampm, "/" (date separator), ":" (time separator), and quoted literals; letters are
// case-insensitive; "m" right after an hour token means minutes. An empty format is "c".
std::string FormatDateTime(const std::string& format, DateTimeValue value,
                           const RegionalSettings& rs);

// The strftime formats of one locale's LC_TIME.
struct PosixTimeFormats {
    std::string date, time, timeAmPm;
};

// One of a locale's formats in the platform's formatting language, and the separator it uses.
struct TranslatedPosixFormat {
    std::string format; // empty when nothing of the locale's format has a place in a report
    char separator;
};

// Translates `format`, whose conversions for whole formats (%x, %X, %r) stand for those of
// `all`: its first punctuation mark becomes the separator (else `fallbackSeparator`), written as
// `separatorToken`; letters are quoted, the time zone dropped, years written with four digits.
TranslatedPosixFormat TranslatePosixFormat(std::string_view format, const PosixTimeFormats& all,
                                           char separatorToken, char fallbackSeparator);

} // namespace kolmaro
