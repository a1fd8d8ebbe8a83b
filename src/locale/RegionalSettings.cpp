#include "locale/RegionalSettings.h"

#include <QLocale>
#include <QString>

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

namespace kolmaro {

namespace {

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

// The locale the environment names for one category, as the C library picks it: LC_ALL, then
// the category's own variable, then LANG.
std::optional<std::string> LocaleVariable(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return std::nullopt;
}

} // namespace

RegionalSettings RegionalSettings::FromPosixFormats(const std::string& dateFormat,
                                                    const std::string& timeFormat,
                                                    const std::string& timeAmPmFormat,
                                                    const std::string& am, const std::string& pm) {
    const RegionalSettings us = UnitedStates();
    RegionalSettings rs = us;
    const PosixTimeFormats f{dateFormat, timeFormat, timeAmPmFormat};
    const TranslatedPosixFormat date = TranslatePosixFormat(dateFormat, f, '/', us.dateSeparator);
    const TranslatedPosixFormat time = TranslatePosixFormat(timeFormat, f, ':', us.timeSeparator);
    rs.dateSeparator = date.separator;
    rs.timeSeparator = time.separator;
    rs.shortDateFormat = date.format.empty() ? us.shortDateFormat : date.format;
    rs.longTimeFormat = time.format.empty() ? us.longTimeFormat : time.format;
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
    rs.caseLocale = LocaleVariable("LC_CTYPE").value_or(rs.caseLocale);
    rs.collationLocale = LocaleVariable("LC_COLLATE").value_or(rs.collationLocale);
    return rs;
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
