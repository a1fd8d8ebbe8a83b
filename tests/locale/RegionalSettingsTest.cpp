#include "locale/RegionalSettings.h"
#include "base/LocalTime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace kolmaro;

namespace {

CivilTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return CivilTime{y, mo, d, h, mi, s, ms};
}

std::vector<int> Fields(const CivilTime& t) {
    return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
}

RegionalSettings German() {
    RegionalSettings rs;
    rs.shortDateFormat = "dd/mm/yyyy";
    rs.longTimeFormat = "hh:nn:ss";
    rs.dateSeparator = '.';
    rs.timeSeparator = '-';
    rs.timeAMString = "vorm.";
    rs.timePMString = "nachm.";
    return rs;
}

} // namespace

TEST(FormatDateTime, FormatsLikeThePlatform) {
    const RegionalSettings us = RegionalSettings::UnitedStates();
    const RegionalSettings de = German();
    struct Case {
        const char* format;
        CivilTime t;
        const RegionalSettings* rs;
        const char* expected;
    };
    const CivilTime pm = At(2024, 3, 4, 13, 5, 9, 7);
    const Case cases[] = {
        {"M/d/yyyy", pm, &us, "3/4/2024"},
        {"h:mm:ss AMPM", pm, &us, "1:05:09 PM"},
        {"h:mm:ss AMPM", At(2024, 3, 4, 0, 5, 9), &us, "12:05:09 AM"},
        {"h:mm:ss AMPM", At(2024, 3, 4, 12, 0, 0), &us, "12:00:00 PM"},
        {"h:mm:ss AMPM", At(2024, 3, 4, 11, 59, 59), &us, "11:59:59 AM"},
        {"dd/mm/yyyy hh:nn", pm, &us, "04/03/2024 13:05"},
        {"yyyy-mm-dd", pm, &us, "2024-03-04"},
        {"hh:mm", pm, &us, "13:05"},             // minutes after an hour
        {"h 'at' mm", pm, &us, "13 at 05"},      // a literal does not break the pairing
        {"hh:nn dd/mm", pm, &us, "13:05 04/03"}, // after a day, months again
        {"d.m.yy", pm, &us, "4.3.24"},
        {"y", pm, &us, "24"},
        {"yyy", pm, &us, "2024"},
        {"ddd dddd mmm mmmm", pm, &us, "Mon Monday Mar March"},
        {"DD/MM/YYYY HH:NN:SS", pm, &us, "04/03/2024 13:05:09"},
        {"h:nn am/pm", pm, &us, "1:05 pm"},
        {"h:nn AM/PM", At(2024, 3, 4, 9, 5), &us, "9:05 AM"},
        {"h:nn a/p", pm, &us, "1:05 p"},
        {"h:nn A/P", At(2024, 3, 4, 0, 0), &us, "12:00 A"},
        {"hh:nn:ss.zzz z", pm, &us, "13:05:09.007 7"},
        {"c", pm, &us, "3/4/2024 1:05:09 PM"},
        {"c", At(2024, 3, 4, 0, 0, 0, 500), &us, "3/4/2024"}, // milliseconds do not count
        {"", At(2024, 3, 4), &us, "3/4/2024"},
        {"ddddd", pm, &us, "3/4/2024"},
        {"tt", pm, &us, "1:05:09 PM"},
        {"t", pm, &us, "1:05 PM"},
        {"'Date:' yyyy \"h\"", pm, &us, "Date: 2024 h"},
        {"'unterminated", pm, &us, "unterminated"},
        {"dd/mm/yyyy hh:nn", pm, &de, "04.03.2024 13-05"},
        {"c", pm, &de, "04.03.2024 13-05-09"},
        {"h ampm", At(2024, 3, 4, 9, 0), &de, "9 vorm."},
        {"1601: m/d/yyyy", At(1601, 1, 1), &us, "1601: 1/1/1601"},
        {"c", At(1899, 12, 29, 6, 0), &us, "12/29/1899 6:00:00 AM"},
        {"c", At(1899, 12, 30), &us, "12/30/1899"},
        {"dddd", At(1601, 1, 1), &us, "Monday"},
        {"dddd", At(1899, 12, 30), &us, "Saturday"},
        {"dddd c", At(2100, 12, 31, 23, 59, 59), &us, "Friday 12/31/2100 11:59:59 PM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, EncodeDateTime(c.t), *c.rs), c.expected)
            << "format \"" << c.format << "\"";
}

TEST(DateTimeValue, EncodesDaysSince1899WithTheTimeAsFraction) {
    EXPECT_EQ(EncodeDateTime(At(1899, 12, 30)), 0.0);
    EXPECT_EQ(EncodeDateTime(At(1970, 1, 1)), 25569.0);
    EXPECT_EQ(EncodeDateTime(At(1970, 1, 1, 12)), 25569.5);
    // Before day 0 the time of day still counts forwards: 06:00 of day -1 is -1.25.
    EXPECT_EQ(EncodeDateTime(At(1899, 12, 29, 6)), -1.25);
    EXPECT_EQ(Fields(DecodeDateTime(-1.25)), Fields(At(1899, 12, 29, 6)));
    EXPECT_EQ(Fields(DecodeDateTime(-1.75)), Fields(At(1899, 12, 29, 18)));
    // A value a fraction of a millisecond short of midnight rounds into the next day.
    EXPECT_EQ(Fields(DecodeDateTime(25569.0 + 86399999.6 / 86400000.0)), Fields(At(1970, 1, 2)));
}

TEST(DateTimeValue, DecodeGivesBackWhatWasEncoded) {
    const CivilTime days[] = {At(1601, 1, 1),   At(1899, 12, 29), At(1899, 12, 30),
                              At(1900, 3, 1),   At(1970, 1, 1),   At(2000, 2, 29),
                              At(2024, 12, 31), At(2038, 1, 19),  At(2100, 12, 31)};
    for (const CivilTime& day : days) {
        for (int ms = 0; ms < 86'400'000; ms += 999'983) {
            CivilTime t = day;
            t.hour = ms / 3'600'000;
            t.minute = ms / 60'000 % 60;
            t.second = ms / 1000 % 60;
            t.millisecond = ms % 1000;
            ASSERT_EQ(Fields(DecodeDateTime(EncodeDateTime(t))), Fields(t)) << "ms " << ms;
        }
        CivilTime last = day;
        last.hour = 23, last.minute = 59, last.second = 59, last.millisecond = 999;
        EXPECT_EQ(Fields(DecodeDateTime(EncodeDateTime(last))), Fields(last));
    }
}

TEST(LocaleUpperCase, FollowsTheCaseRulesOfTheSettingsLocale) {
    struct Case {
        const char* locale;
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"en_US", "zoë łukasz müller", "ZOË ŁUKASZ MÜLLER"},
        {"en_US", "straße", "STRASSE"},
        {"en_US", "a<b>&c", "A<B>&C"},
        {"en_US", "istanbul ılık", "ISTANBUL ILIK"},
        {"C", "jörg", "JÖRG"},
        {"de_DE.UTF-8", "straße", "STRASSE"},
        {"tr_TR", "istanbul ılık", "İSTANBUL ILIK"}, // dotted and dotless i stay apart
        {"tr_TR.UTF-8", "i", "İ"},
        {"az_AZ", "bir", "BİR"},
        {"lt_LT", "i\u0307", "I"}, // Lithuanian drops the dot that kept the i soft
    };
    for (const Case& c : cases) {
        RegionalSettings rs;
        rs.caseLocale = c.locale;
        EXPECT_EQ(LocaleUpperCase(c.text, rs), c.upper) << c.locale << " " << c.text;
    }
}

// The strftime formats of many locales' LC_TIME, as the C library gives them, turned into the
// platform's formatting language; 14 March 2005 22:04:48 shows what a report cell would read.
TEST(FromPosixFormats, TranslatesTheLocalesFormatsWithFourDigitYears) {
    struct Case {
        const char* locale; // where the formats come from
        const char* date;
        const char* time;
        const char* timeAmPm;
        const char* am;
        const char* pm;
        const char* shortDate;
        const char* longTime;
        char dateSeparator;
        char timeSeparator;
        const char* shown;
    };
    const Case cases[] = {
        {"en_US", "%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", "mm/dd/yyyy", "hh:nn:ss AMPM", '/',
         ':', "03/14/2005 10:04:48 PM"},
        {"de_DE", "%d.%m.%Y", "%T", "", "", "", "dd/mm/yyyy", "hh:nn:ss", '.', ':',
         "14.03.2005 22:04:48"},
        {"C", "%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM", "mm/dd/yyyy", "hh:nn:ss", '/', ':',
         "03/14/2005 22:04:48"},
        {"fi_FI", "%d.%m.%Y", "%H.%M.%S", "", "", "", "dd/mm/yyyy", "hh:nn:ss", '.', '.',
         "14.03.2005 22.04.48"},
        {"nl_NL", "%d-%m-%y", "%T", "", "", "", "dd/mm/yyyy", "hh:nn:ss", '-', ':',
         "14-03-2005 22:04:48"},
        {"en_GB", "%d/%m/%y", "%T", "%l:%M:%S %P %Z", "am", "pm", "dd/mm/yyyy", "hh:nn:ss", '/',
         ':', "14/03/2005 22:04:48"},
        {"bg_BG", "%e.%m.%Y", "%k,%M,%S", "%l,%M,%S", "", "", "d/mm/yyyy", "h:nn:ss", '.', ',',
         "14.03.2005 22,04,48"},
        {"zh_CN", "%Y年%m月%d日", "%H时%M分%S秒", "%p %I时%M分%S秒", "上午", "下午",
         "yyyy年mm月dd日", "hh时nn分ss秒", '/', ':', "2005年03月14日 22时04分48秒"},
        {"en_CA", "%F", "%r", "%I:%M:%S %p", "a.m.", "p.m.", "yyyy/mm/dd", "hh:nn:ss AMPM", '-',
         ':', "2005-03-14 10:04:48 p.m."},
        {"named formats", "%D", "%R %Z", "", "AM", "PM", "mm/dd/yyyy", "hh:nn", '/', ':',
         "03/14/2005 22:04"},
        // Formats that only name themselves give nothing to show: the fixed US settings stand in.
        {"self-naming", "%x", "%X", "%r", "AM", "PM", "M/d/yyyy", "h:mm:ss AMPM", '/', ':',
         "3/14/2005 10:04:48 PM"},
        {"glibc flags", "%-m/%-d/%EY", "%-I:%OM:%S %p", "", "AM", "PM", "m/d/yyyy", "h:nn:ss AMPM",
         '/', ':', "3/14/2005 10:04:48 PM"},
        {"letters", "%d de %B de %Y", "%Hh%M", "", "", "", "dd \"d\"\"e\" mmmm \"d\"\"e\" yyyy",
         "hh\"h\"nn", '/', ':', "14 de March de 2005 22h04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const RegionalSettings rs =
            RegionalSettings::FromPosixFormats(c.date, c.time, c.timeAmPm, c.am, c.pm);
        EXPECT_EQ(rs.shortDateFormat, c.shortDate);
        EXPECT_EQ(rs.longTimeFormat, c.longTime);
        EXPECT_EQ(rs.dateSeparator, c.dateSeparator);
        EXPECT_EQ(rs.timeSeparator, c.timeSeparator);
        EXPECT_EQ(FormatDateTime("c", EncodeDateTime(At(2005, 3, 14, 22, 4, 48)), rs), c.shown);
    }
}

// The locales the set-up installs, read as the C library has them.
TEST(FromPosixLocale, ReadsTheInstalledLocalesLcTime) {
    struct Case {
        const char* locale;
        const char* afternoon;
        const char* midnight;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "03/14/2005 10:04:48 PM", "01/02/2055"},
        {"de_DE.UTF-8", "14.03.2005 22:04:48", "02.01.2055"},
        {"C.UTF-8", "03/14/2005 22:04:48", "01/02/2055"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::optional<RegionalSettings> rs = RegionalSettings::FromPosixLocale(c.locale);
        ASSERT_TRUE(rs.has_value()) << c.locale << " is not installed: run scripts/install-deps.sh";
        EXPECT_EQ(FormatDateTime("c", EncodeDateTime(At(2005, 3, 14, 22, 4, 48)), *rs),
                  c.afternoon);
        EXPECT_EQ(FormatDateTime("c", EncodeDateTime(At(2055, 1, 2)), *rs), c.midnight);
    }
    EXPECT_FALSE(RegionalSettings::FromPosixLocale("xx_NOWHERE.UTF-8").has_value());
}

// The environment decides the locale as for any program: LC_ALL, then LC_TIME (LC_CTYPE for the
// case rules, LC_COLLATE for the collation), then LANG. Each case runs in a child process started
// with that environment.
struct EnvironmentCase {
    const char* name;
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    const char* lcCtype;
    const char* shortDate;
    char dateSeparator;
    const char* caseLocale;
    const char* lcCollate = nullptr;
    const char* collationLocale = "en_US";
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

class FromSystemLocale : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(FromSystemLocale, FollowsTheProcesssLcTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EnvironmentCase& c = GetParam();
    const char* names[] = {"LC_ALL", "LC_TIME", "LANG", "LC_CTYPE", "LC_COLLATE"};
    const char* values[] = {c.lcAll, c.lcTime, c.lang, c.lcCtype, c.lcCollate};
    std::string saved[5];
    for (int i = 0; i < 5; ++i) {
        saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "";
        if (values[i])
            setenv(names[i], values[i], 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_EXIT(
        {
            const RegionalSettings rs = RegionalSettings::FromSystemLocale();
            std::fprintf(stderr, "date [%s] separator [%c] case [%s] collation [%s]\n",
                         rs.shortDateFormat.c_str(), rs.dateSeparator, rs.caseLocale.c_str(),
                         rs.collationLocale.c_str());
            std::exit(rs.shortDateFormat == c.shortDate && rs.dateSeparator == c.dateSeparator &&
                              rs.caseLocale == c.caseLocale &&
                              rs.collationLocale == c.collationLocale
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
    for (int i = 0; i < 5; ++i) {
        if (saved[i].empty())
            unsetenv(names[i]);
        else
            setenv(names[i], saved[i].c_str(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, FromSystemLocale,
    ::testing::Values(EnvironmentCase{"LcAllWins", "de_DE.UTF-8", "en_US.UTF-8", "C.UTF-8", nullptr,
                                      "dd/mm/yyyy", '.', "de_DE.UTF-8", nullptr, "de_DE.UTF-8"},
                      EnvironmentCase{"LcTimeOverLang", nullptr, "en_US.UTF-8", "de_DE.UTF-8",
                                      nullptr, "mm/dd/yyyy", '/', "de_DE.UTF-8", nullptr,
                                      "de_DE.UTF-8"},
                      EnvironmentCase{"Lang", nullptr, nullptr, "de_DE.UTF-8", nullptr,
                                      "dd/mm/yyyy", '.', "de_DE.UTF-8", nullptr, "de_DE.UTF-8"},
                      EnvironmentCase{"LcCtypeForCase", nullptr, nullptr, "C.UTF-8", "tr_TR.UTF-8",
                                      "mm/dd/yyyy", '/', "tr_TR.UTF-8", nullptr, "C.UTF-8"},
                      EnvironmentCase{"LcCollateForCollation", nullptr, nullptr, "C.UTF-8", nullptr,
                                      "mm/dd/yyyy", '/', "C.UTF-8", "nb_NO.UTF-8", "nb_NO.UTF-8"},
                      EnvironmentCase{"LcAllOverLcCollate", "C.UTF-8", nullptr, nullptr, nullptr,
                                      "mm/dd/yyyy", '/', "C.UTF-8", "nb_NO.UTF-8", "C.UTF-8"},
                      EnvironmentCase{"CUtf8", "C.UTF-8", nullptr, nullptr, nullptr, "mm/dd/yyyy",
                                      '/', "C.UTF-8", nullptr, "C.UTF-8"},
                      EnvironmentCase{"NotInstalledIsC", "xx_NOWHERE.UTF-8", nullptr, nullptr,
                                      nullptr, "mm/dd/yyyy", '/', "xx_NOWHERE.UTF-8", nullptr,
                                      "xx_NOWHERE.UTF-8"}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& p) { return std::string(p.param.name); });
