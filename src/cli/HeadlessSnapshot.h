#pragma once
#include <future>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/HeadlessOptions.h"
#include "export/SnapshotFile.h"

namespace kolmaro {

// The header of a snapshot of the report the options ask for, as far as it is known before the
// run (without its time and controllers).
SnapshotHeader PlannedSnapshotHeader(const HeadlessOptions& options);

// The options' --compare snapshot, read while the report runs.
class ComparedSnapshot {
public:
    ComparedSnapshot() = default;
    ComparedSnapshot(const ComparedSnapshot&) = delete;
    ComparedSnapshot& operator=(const ComparedSnapshot&) = delete;
    ~ComparedSnapshot();

    // Reads the file and its header, checks that it is one of the planned report's group, and
    // starts reading its members. Returns 0, or the exit status after the reason went to `err`.
    int Open(const HeadlessOptions& options, const SnapshotHeader& planned, std::ostream& err);

    // The whole snapshot, once read; nullptr after the reason went to `err`.
    const Snapshot* Wait(const HeadlessOptions& options, const SnapshotHeader& planned,
                         std::ostream& err);

private:
    std::string bytes_;
    std::future<Snapshot> reading_;
    std::optional<Snapshot> snapshot_;
};

// The exit status for a snapshot that cannot be read or compared.
inline constexpr int kSnapshotRefused = 2;

} // namespace kolmaro
