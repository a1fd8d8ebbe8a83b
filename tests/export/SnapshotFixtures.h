#pragma once
// The group of three that the snapshot comparison tests change between two runs.
#include <cstdint>
#include <string>
#include <vector>

#include "export/SnapshotFile.h"

namespace kolmaro::testing {

inline constexpr std::uint32_t kDay = 86400;

// An account as the report read it: 40 days since its password, ten logons, two groups.
inline ReportRecord Account(const std::string& name, std::uint32_t rid) {
    ReportRecord r;
    r.info.name = name;
    r.info.user_id = rid;
    r.info.priv = 1;
    r.info.password_age = 40 * kDay;
    r.info.last_logon = 1747036694;
    r.info.num_logons = 10;
    r.globalGroupsRead = true;
    r.globalGroups = {"Domain Users", "Staff"};
    return r;
}

inline std::vector<ReportRecord> Group() {
    return {Account("alice", 1103), Account("bob", 1104), Account("carol", 1105)};
}

// The header of a snapshot of CORP's Staff taken `when`.
inline SnapshotHeader Taken(const std::string& when, bool everyController = false) {
    SnapshotHeader h;
    h.target = "CORP";
    h.group = "Staff";
    h.taken = when;
    h.everyController = everyController;
    return h;
}

} // namespace kolmaro::testing
