#include "cli/HeadlessSnapshot.h"

#include <chrono>
#include <ostream>

#include "base/ProgramVersion.h"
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
    SnapshotHeader h;
    h.programVersion = kProgramVersion;
    h.domainMode = options.domainMode;
    h.target = options.target;
    h.group = options.group;
    h.filter = FilterText(options);
    h.globalGroups = options.globalGroups && options.domainMode;
    h.localGroups = options.localGroups && options.domainMode;
    h.nested = options.nested;
    h.everyController = options.everyController && options.domainMode;
    return h;
}

void FinishSnapshotHeader(SnapshotHeader& header, const HeadlessOptions& options,
                          const std::string& controller, const std::vector<std::string>& every) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    header.taken = IsoUtcText(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    if (!every.empty())
        header.controllers = every;
    else
        header.controllers.assign(1, options.domainMode ? controller : options.target);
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
