#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kolmaro {

// Days from 1899-12-30 (day 0 of the program's date-time value) to 1970-01-01.
inline constexpr std::int64_t kUnixEpochDay = 25'569;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year).
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

static_assert(DaysFromCivil(1899, 12, 30) == -kUnixEpochDay);

// The number of days of a month (1 to 12) in a proleptic Gregorian year.
constexpr int DaysInMonth(std::int64_t year, int month) {
    constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

static_assert(DaysInMonth(1900, 2) == 28 && DaysInMonth(2000, 2) == 29 &&
              DaysInMonth(2024, 12) == 31);

// A proleptic Gregorian date.
struct CivilDate {
    int year, month, day;
};

// The date `z` days after 1970-01-01 (any z, also before 1970).
constexpr CivilDate CivilFromDays(std::int64_t z) {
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

static_assert(CivilFromDays(-kUnixEpochDay).year == 1899 &&
              CivilFromDays(DaysFromCivil(2024, 2, 29)).day == 29);

} // namespace kolmaro
