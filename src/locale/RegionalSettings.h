#pragma once
// The settings' formats are written in the language FormatDateTime reads, so whoever holds
// settings can format with them.
#include "locale/DateTimeFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace kolmaro {

// The user's regional settings, read once from the locale. Every rule that depends on them takes
// a RegionalSettings, so tests can fix them (for example short date "M/d/yyyy", separator "/").
//
// Formats use the platform's date/time formatting language (see FormatDateTime): in them "/"
// stands for dateSeparator and ":" for timeSeparator.
struct RegionalSettings {
    std::string shortDateFormat = "M/d/yyyy";
    std::string longTimeFormat = "h:mm:ss AMPM";
    char dateSeparator = '/';
    char timeSeparator = ':';
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    std::string timeAMString = "AM";
    std::string timePMString = "PM";
    // The locale whose case rules upper-case texts for Find and match expressions ("tr_TR"
    // upper-cases "i" to "İ"); a POSIX or Qt locale name.
    std::string caseLocale = "en_US";
    // The locale whose collation orders texts in a header sort ("nb_NO" puts "Å" after "Z"); a
    // POSIX or Qt locale name.
    std::string collationLocale = "en_US";

    // The settings of the user's locale: dates and times from the process's LC_TIME, the number
    // separators from its LC_NUMERIC, the case rules from its LC_CTYPE, the collation from its
    // LC_COLLATE.
    static RegionalSettings FromSystemLocale();
    // The date and time settings of the named POSIX locale ("de_DE.UTF-8"; "" is the one the
    // environment selects), or nullopt when it is not installed.
    static std::optional<RegionalSettings> FromPosixLocale(const std::string& name);
    // The date and time settings from a locale's strftime formats (D_FMT, T_FMT, T_FMT_AMPM) and
    // its AM/PM texts. Two-digit years become four-digit ones.
    static RegionalSettings FromPosixFormats(const std::string& dateFormat,
                                             const std::string& timeFormat,
                                             const std::string& timeAmPmFormat,
                                             const std::string& am, const std::string& pm);
    // Fixed US-English settings, for tests and for a locale that cannot be read.
    static RegionalSettings UnitedStates() { return {}; }
};

// Upper-cases UTF-8 text with the case rules of the settings' locale.
std::string LocaleUpperCase(std::string_view text, const RegionalSettings& rs);

} // namespace kolmaro
