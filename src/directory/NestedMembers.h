#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "directory/DirectoryAccess.h"

namespace kolmaro {

// A member of a group found directly or through the groups nested in it.
struct NestedMember {
    std::string name;        // the account name; for a member nobody could name, its SID text
    bool named = true;       // false: only the SID is known
    std::string through;     // the groups from the reported one down to its direct group; empty
                             // for a direct member
    std::string server = {}; // where its account record is: empty for the run's own server
    friend bool operator==(const NestedMember&, const NestedMember&) = default;
};

// A nested group whose members could not be read, and why.
struct GroupNotExpanded {
    std::string path; // from the reported group down to it, "AllStaff > Secret"
    NetStatus status;
    friend bool operator==(const GroupNotExpanded&, const GroupNotExpanded&) = default;
};

struct NestedListing {
    std::vector<NestedMember> members;
    std::vector<GroupNotExpanded> notExpanded;
    // The first failure to read the primary-group members of a listed group, as
    // NetApi::PrimaryGroupStatus gives it; the explicit members stand without them.
    NetStatus primaryGroupStatus = net_status::Success;
};

// Called after each group is read with the number of members found so far; answering false
// stops the listing (it then raises ECallStopped).
using NestedProgress = std::function<bool(std::size_t found)>;

// Separates the groups of a path.
inline constexpr std::string_view kPathSeparator = " > ";

// The members of global group `group` of the domain (from directory.DCName) with those of every
// group nested in it, each account once: the direct members first in the server's order, then
// each nested group's breadth-first, each with the first path that reached it. Computer accounts
// are left out. A nested group that cannot be read is named in notExpanded; a failure of the
// top group's own listing raises ENTException as GetGlobalGroupMembers does.
// With `listings` (as DirectoryAccess::GetNestedListingsForReport reads them), the groups they
// hold are taken from there instead of being listed, with the same walk and the same result; the
// others are listed as without them.
NestedListing ExpandGlobalGroup(DirectoryAccess& directory, const std::string& group,
                                const NestedProgress& progress,
                                const std::vector<GroupListing>* listings = nullptr);

// The same for local group `group` of directory.QueryTarget: its members as
// GetLocalGroupMembers lists them, then its direct members that are users of another domain
// (with their domain's controller as NestedMember::server), then those of the domain groups in
// it. A controller lists its own domain's groups itself; another domain's ("CORP\Finance" on a
// member server) are listed by that domain's controller, which then holds their users' records.
// A domain whose controller cannot be found has its users and groups named in notExpanded.
NestedListing ExpandLocalGroup(DirectoryAccess& directory, const std::string& group,
                               const NestedProgress& progress);

// What the status line adds for the groups that were not expanded; empty for none.
std::string NotExpandedNotice(const std::vector<GroupNotExpanded>& groups);
// What the status line adds for the members whose record their domain's controller did not give
// (`path` down to the member); empty for none.
std::string NotReadNotice(const std::vector<GroupNotExpanded>& members);

} // namespace kolmaro
