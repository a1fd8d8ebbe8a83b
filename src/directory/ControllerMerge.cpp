#include "directory/ControllerMerge.h"

#include <algorithm>
#include <limits>

namespace kolmaro {
namespace {

// A logoff field that holds a moment: 0 and the end of time are both "never".
bool HasLogoff(std::uint32_t field) {
    return field != 0 && field != TIMEQ_FOREVER;
}

} // namespace

std::optional<UserInfo3> MergeControllerRecords(const std::vector<ControllerRecord>& records) {
    std::optional<UserInfo3> merged;
    const ControllerRecord* pdc = nullptr;
    std::uint64_t logons = 0;
    std::uint32_t highestBadCount = 0;
    for (const ControllerRecord& r : records) {
        if (r.status != net_status::Success)
            continue;
        const UserInfo3& info = r.info;
        if (!merged) {
            merged = info;
        } else {
            merged->last_logon = std::max(merged->last_logon, info.last_logon);
            if (HasLogoff(info.last_logoff) &&
                (!HasLogoff(merged->last_logoff) || info.last_logoff > merged->last_logoff))
                merged->last_logoff = info.last_logoff;
            merged->flags |= info.flags & UF_LOCKOUT;
        }
        logons += info.num_logons;
        highestBadCount = std::max(highestBadCount, info.bad_pw_count);
        if (r.pdcEmulator && pdc == nullptr)
            pdc = &r;
    }
    if (!merged)
        return merged;
    merged->num_logons = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(logons, std::numeric_limits<std::uint32_t>::max()));
    merged->bad_pw_count = pdc != nullptr ? pdc->info.bad_pw_count : highestBadCount;
    return merged;
}

} // namespace kolmaro
