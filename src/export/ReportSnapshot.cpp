#include "export/ReportSnapshot.h"

#include <cerrno>
#include <chrono>
#include <ostream>

#include "base/ProgramVersion.h"
#include "export/DeviceStreamBuf.h"
#include "export/ExportFile.h"

namespace kolmaro {

std::string FilterText(ReportFilter filter, int passwordAttempts, int minPasswordAge) {
    switch (filter) {
    case ReportFilter::LockedOnly:
        return "locked";
    case ReportFilter::DisabledOnly:
        return "disabled";
    case ReportFilter::BadPasswordsOnly:
        return "bad-passwords=" + std::to_string(passwordAttempts);
    case ReportFilter::PasswordAge:
        return "password-age=" + std::to_string(minPasswordAge);
    case ReportFilter::None:
        break;
    }
    return "none";
}

SnapshotHeader PlannedSnapshotHeader(const ReportControls& controls, const std::string& target) {
    SnapshotHeader h;
    h.programVersion = kProgramVersion;
    h.domainMode = controls.DomainMode();
    h.target = target;
    h.group = controls.GroupName();
    h.filter =
        FilterText(controls.Filter(), controls.PasswordAttempts(), controls.MinPasswordAge());
    // Group lists and other controllers are read in domain mode only.
    h.globalGroups = controls.GetGlobalGroups() && h.domainMode;
    h.localGroups = controls.GetLocalGroups() && h.domainMode;
    h.nested = controls.IncludeNested();
    h.everyController = controls.AskEveryController() && h.domainMode;
    return h;
}

void FinishSnapshotHeader(SnapshotHeader& header, const std::string& controller,
                          const std::vector<std::string>& every) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    header.taken = IsoUtcText(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    if (!every.empty())
        header.controllers = every;
    else
        header.controllers.assign(1, header.domainMode ? controller : header.target);
}

void WriteSnapshotFile(const Snapshot& snapshot, const std::string& fileName) {
    WriteFileAtomically(fileName, [&snapshot](QIODevice& device) {
        DeviceStreamBuf buffer(device);
        std::ostream to(&buffer);
        errno = 0;
        WriteSnapshot(snapshot, to);
        to.flush();
        if (!to)
            throw EExportWriteError(WriteFailureReason(device));
        return true;
    });
}

} // namespace kolmaro
