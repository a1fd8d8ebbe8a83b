#pragma once
// What the benchmarks share: a report row's texts, of the lengths a domain's accounts
// have, and the process's peak memory.
#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace kolmaro::bench {

// The text of stored column `c` in report row `r`.
inline std::string AccountCell(int c, int r) {
    char name[16];
    std::snprintf(name, sizeof name, "user%06d", r);
    switch (c) {
    case 0:
        return name;
    case 1:
        return std::to_string(r % 365);
    case 2:
        return r % 11 ? "User" : "Administrator";
    case 3:
        return "H:";
    case 4:
        return std::string("\\\\files\\home\\") + name;
    case 5:
        return "Account of user " + std::to_string(r);
    case 6:
        return "logon.cmd";
    case 7:
        return "Full Name " + std::to_string(r);
    case 9:
        return std::to_string(r % 12 + 1) + "/" + std::to_string(r % 28 + 1) +
               "/2026 9:" + std::to_string(10 + r % 50) + ":00 AM";
    case 10:
    case 11:
        return "Never";
    case 12:
        return std::to_string(r % 5);
    case 13:
        return std::to_string(r * 7 % 10000);
    case 15:
        return r % 3 ? "No" : "Yes";
    case 16:
        return "Domain Users, Staff";
    default:
        return {};
    }
}

// The most memory the process has held so far, in kilobytes.
inline long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace kolmaro::bench
