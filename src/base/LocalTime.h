#pragma once
#include <cstdint>

namespace kolmaro {

// A calendar time without zone, as the time-zone conversion gives it.
struct CivilTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// UTC seconds since 1970 to local time in the process's time zone (TZ; tests set it).
CivilTime ToLocalCivilTime(std::int64_t secondsSince1970);

// Reads TZ again (the C library reads it once); tests call this after changing TZ.
void ReloadTimeZone();

// Local civil time in the process's time zone to UTC seconds since 1970 (the inverse, for
// sample data written as local times).
std::int64_t FromLocalCivilTime(const CivilTime& local);

} // namespace kolmaro
