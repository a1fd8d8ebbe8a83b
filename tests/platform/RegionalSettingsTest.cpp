#include "platform/RegionalSettings.h"
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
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

TEST(LocaleUpperCase, UpperCasesBeyondAscii) {
    EXPECT_EQ(LocaleUpperCase("zoë łukasz müller"), "ZOË ŁUKASZ MÜLLER");
    EXPECT_EQ(LocaleUpperCase("straße"), "STRASSE");
    EXPECT_EQ(LocaleUpperCase("a<b>&c"), "A<B>&C");
}

// The system locale is read once per process, so each locale is read in a child process started
// with that locale's environment.
struct LocaleCase {
    const char* locale;
    RegionalSettings expected;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.locale;
}

class FromSystemLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(FromSystemLocale, ConvertsTheLocalesPatterns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const LocaleCase& c = GetParam();
    const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EXIT(
        {
            const RegionalSettings rs = RegionalSettings::FromSystemLocale();
            const RegionalSettings& e = c.expected;
            std::fprintf(stderr, "date [%s] time [%s] seps [%c%c%c%c] am/pm [%s/%s]\n",
                         rs.shortDateFormat.c_str(), rs.longTimeFormat.c_str(), rs.dateSeparator,
                         rs.timeSeparator, rs.decimalSeparator, rs.thousandSeparator,
                         rs.timeAMString.c_str(), rs.timePMString.c_str());
            const bool same =
                rs.shortDateFormat == e.shortDateFormat && rs.longTimeFormat == e.longTimeFormat &&
                rs.dateSeparator == e.dateSeparator && rs.timeSeparator == e.timeSeparator &&
                rs.decimalSeparator == e.decimalSeparator &&
                rs.thousandSeparator == e.thousandSeparator && rs.timeAMString == e.timeAMString &&
                rs.timePMString == e.timePMString;
            std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (saved.empty())
        unsetenv("LC_ALL");
    else
        setenv("LC_ALL", saved.c_str(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, FromSystemLocale,
    ::testing::Values(
        LocaleCase{"en_US.UTF-8", {"m/d/yy", "h:nn:ss AMPM", '/', ':', '.', ',', "AM", "PM"}},
        LocaleCase{"de_DE.UTF-8", {"dd/mm/yy", "hh:nn:ss", '.', ':', ',', '.', "AM", "PM"}},
        LocaleCase{"fi_FI.UTF-8", {"d/m/yyyy", "h:nn:ss", '.', '.', ',', ' ', "ap.", "ip."}},
        LocaleCase{"nl_NL.UTF-8", {"dd/mm/yyyy", "hh:nn:ss", '-', ':', ',', '.', "a.m.", "p.m."}},
        LocaleCase{"bg_BG.UTF-8",
                   {"d/mm/yy \"г\"/", "h:nn:ss \"ч\".", '.', ':', ',', ' ', "пр.об.", "сл.об."}},
        LocaleCase{"zh_CN.UTF-8", {"yyyy/m/d", "hh:nn:ss", '/', ':', '.', ',', "上午", "下午"}},
        LocaleCase{"C.UTF-8", {"d mmm yyyy", "hh:nn:ss", '/', ':', '.', ',', "AM", "PM"}}),
    [](const ::testing::TestParamInfo<LocaleCase>& p) {
        std::string name = p.param.locale;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
