#include "cli/HeadlessSnapshot.h"

#include <ostream>

#include "export/ReportSnapshot.h"
#include "export/SnapshotCompare.h"

namespace kolmaro {

namespace {

// True when `old` may be compared with the planned report; else false, with why on `err`.
bool Comparable(const HeadlessOptions& options, const SnapshotHeader& old,
                const SnapshotHeader& planned, std::ostream& err) {
    const std::string refusal = ComparisonRefusal(old, planned);
    if (refusal.empty() || options.forceCompare)
        return true;
    err << "kolmaro: cannot compare with " << options.compareFile << ": " << refusal
        << "; --force-compare compares it all the same\n";
    return false;
}

} // namespace

SnapshotHeader PlannedSnapshotHeader(const HeadlessOptions& options) {
    return PlannedSnapshotHeader(ReportControlsOf(options), options.target);
}

ComparedSnapshot::~ComparedSnapshot() {
    // A run that failed leaves the reading to end before its bytes go.
    if (reading_.valid())
        reading_.wait();
}

int ComparedSnapshot::Open(const HeadlessOptions& options, const SnapshotHeader& planned,
                           std::ostream& err) {
    const std::string& path = options.compareFile;
    Snapshot header;
    try {
        bytes_ = ReadSnapshotBytes(path);
        header = ReadSnapshotText(path, bytes_, true);
    } catch (const ESnapshotError& e) {
        err << "kolmaro: cannot read the snapshot " << e.what() << '\n';
        return kSnapshotRefused;
    }
    if (!Comparable(options, header.header, planned, err))
        return kSnapshotRefused;
    reading_ =
        std::async(std::launch::async, [this, path] { return ReadSnapshotText(path, bytes_); });
    return 0;
}

const Snapshot* ComparedSnapshot::Wait(const HeadlessOptions& options,
                                       const SnapshotHeader& planned, std::ostream& err) {
    try {
        snapshot_ = reading_.get();
    } catch (const ESnapshotError& e) {
        err << "kolmaro: cannot read the snapshot " << e.what() << '\n';
        return nullptr;
    }
    // The header read first was checked already, unless the members came before it.
    return Comparable(options, snapshot_->header, planned, err) ? &*snapshot_ : nullptr;
}

} // namespace kolmaro
