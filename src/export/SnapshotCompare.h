#pragma once
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "export/SnapshotFile.h"
#include "table/ReportTable.h"

namespace kolmaro {

enum class MemberChangeKind { Added, Removed, Changed };

// One value of a member that differs, as the snapshot keeps it.
struct ValueChange {
    std::size_t field; // in kSnapshotFields
    std::optional<std::string> before;
    std::optional<std::string> after;
};

struct MemberChange {
    MemberChangeKind kind;
    const SnapshotMember* member; // the newer side's, or the older one's when removed
    std::vector<ValueChange> values;
};

// What changed from one snapshot to a later one of the same group.
struct SnapshotChanges {
    std::vector<MemberChange> members; // removed ones first, then in the later report's order
    // Whether the values each controller keeps apart were compared (both sides asked every
    // controller).
    bool perControllerCompared = false;
    bool Any() const { return !members.empty(); }
};

// Why `before` cannot be compared with a report of `after`'s header (another domain, server,
// group or a later format); empty when it can.
std::string ComparisonRefusal(const SnapshotHeader& before, const SnapshotHeader& after);

// Matches members by RID, or SID where there is no RID, so a renamed account is one change.
SnapshotChanges CompareSnapshots(const Snapshot& before, const Snapshot& after);

// A value as people read it: "Never" for a date that never came, days for a password's age,
// "Yes" or "No", group names quoted.
std::string SnapshotValueText(const SnapshotField& field, const std::optional<std::string>& value);

// Why the values each controller keeps apart were not compared, naming them.
std::string NotComparedNote();

// That the two reports were filtered differently, naming both filters; empty when they were not.
std::string FilterNote(const SnapshotHeader& before, const SnapshotHeader& after);
// That one of the two reports included the members of nested groups and the other did not; empty
// when both did the same.
std::string NestingNote(const SnapshotHeader& before, const SnapshotHeader& after);

// The changes for people, one line each, ending in their count.
void WriteChangesText(const SnapshotChanges& changes, const Snapshot& before, const Snapshot& after,
                      std::ostream& out);

// The changes as JSON for scripts, values in the snapshot's form.
void WriteChangesJson(const SnapshotChanges& changes, const Snapshot& before, const Snapshot& after,
                      std::ostream& out);

// The changes as a table for the Save As writers: one row per member added or removed and per
// value changed, then one "not compared" row per value that was not.
void FillChangesTable(const SnapshotChanges& changes, ReportTable& table);

// A table that FillChangesTable fills.
ReportTableSettings ChangesTableSettings();

} // namespace kolmaro
