#include "samba/NtTimeFields.h"

#include "netapi/NetApi.h"

#include <algorithm>

namespace kolmaro {
namespace {

constexpr std::uint64_t kNtNever = 0x7FFF'FFFF'FFFF'FFFFull;
constexpr std::uint64_t kNtTicksPerSecond = 10'000'000;
constexpr std::uint64_t kNtSecondsBefore1970 = 11'644'473'600;
// A standalone Samba server writes "never" as this moment (2036-02-06 15:06:39 UTC), its
// pre-2038 substitute for the end of time.
constexpr std::uint64_t kSambaNeverSeconds = 2'085'923'199;

std::uint64_t NtSeconds(std::uint64_t nt) {
    return nt / kNtTicksPerSecond;
}

bool IsNever(std::uint64_t nt) {
    if (nt >= kNtNever)
        return true;
    return NtSeconds(nt) == kNtSecondsBefore1970 + kSambaNeverSeconds;
}

} // namespace

std::uint32_t NtTimeToSeconds(std::uint64_t nt) {
    const std::uint64_t s = NtSeconds(nt);
    if (s <= kNtSecondsBefore1970)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(s - kNtSecondsBefore1970, TIMEQ_FOREVER));
}

std::uint32_t LastLogonField(std::uint64_t nt) {
    return IsNever(nt) ? 0 : NtTimeToSeconds(nt);
}

std::uint32_t LastLogoffField(std::uint64_t nt) {
    if (nt == 0)
        return 0;
    if (IsNever(nt))
        return TIMEQ_FOREVER;
    return NtTimeToSeconds(nt);
}

std::uint32_t AccountExpiresField(std::uint64_t nt) {
    if (nt == 0 || IsNever(nt))
        return TIMEQ_FOREVER;
    return NtTimeToSeconds(nt);
}

} // namespace kolmaro
