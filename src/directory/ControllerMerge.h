#pragma once
#include <optional>
#include <vector>

#include "netapi/NetApi.h"

namespace kolmaro {

// What one controller answered when asked for one account's record.
struct ControllerRecord {
    NetStatus status = net_status::Success; // anything else: the controller did not answer
    bool pdcEmulator = false;               // the controller holds the PDC emulator role
    UserInfo3 info;                         // the record, when it answered
};

// The account's record as the whole domain knows it, from what each of its controllers answered.
// Each controller keeps its own Last Logon, Last Logoff, NumLogons and Bad Pwds and never
// replicates them, and a lockout reaches the others only by replication, so those are merged:
// the newest logon and logoff of any controller (none only when no controller has one), the sum
// of the logon counts, the PDC emulator's bad-password count when it answered (a failed logon
// elsewhere is retried there) else the highest, and locked out when any controller says so.
// Every other field is the first answering controller's, so the caller lists the controller it
// would otherwise ask alone first. Controllers that did not answer are left out; nullopt when
// none answered.
std::optional<UserInfo3> MergeControllerRecords(const std::vector<ControllerRecord>& records);

} // namespace kolmaro
