#pragma once
#include <string>
#include <vector>

#include "directory/UserReport.h"
#include "export/SnapshotFile.h"

namespace kolmaro {

// The filter as `--filter` takes it and a snapshot's header keeps it.
std::string FilterText(ReportFilter filter, int passwordAttempts, int minPasswordAge);

// The header of a snapshot of the report the controls ask of `target` (the domain or server), as
// far as it is known before the run (without its time and controllers).
SnapshotHeader PlannedSnapshotHeader(const ReportControls& controls, const std::string& target);

// Completes the header once the report has run: its time now, and the controllers asked (every
// one it asked, or else the one the run used; the server itself in server mode).
void FinishSnapshotHeader(SnapshotHeader& header, const std::string& controller,
                          const std::vector<std::string>& every);

// Writes the snapshot to `fileName` as every save does (WriteFileAtomically), raising
// EReportGridError when it cannot be written.
void WriteSnapshotFile(const Snapshot& snapshot, const std::string& fileName);

} // namespace kolmaro
