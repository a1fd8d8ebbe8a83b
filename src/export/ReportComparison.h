#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "export/SnapshotCompare.h"
#include "table/ReportMarks.h"

namespace kolmaro {

// What the window shows of a comparison of the report on screen with an older snapshot.
struct ReportComparison {
    ReportMarks marks; // added rows, and the changed cells with their old values
    int added = 0, removed = 0, changed = 0;
    // "3 added, 1 removed, 5 changed since 2026-12-18 09:00 UTC", for after the run's status.
    std::string status;
    // What the status line's tooltip adds, a line each: why some values were not compared
    // (NotComparedNote), that the reports were filtered (FilterNote) or nested (NestingNote)
    // differently; empty when none of these.
    std::string notes;
    // The members that left, each with its values as people read them, in kSnapshotFields order.
    std::vector<std::vector<std::string>> removedMembers;
};

// The time a snapshot was taken as the window shows it, "2026-12-18 09:00 UTC"; "an unknown
// time" when the header does not say.
std::string SnapshotTimeText(std::string_view taken);

// Compares `now`, the snapshot of the report on screen, with the older `before`. A changed value
// marks the cell of the column with its title, or the member's UserID cell where no column shows
// it.
ReportComparison CompareWithReport(const Snapshot& before, const Snapshot& now);

} // namespace kolmaro
