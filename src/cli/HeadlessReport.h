#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/HeadlessOptions.h"
#include "locale/RegionalSettings.h"
#include "netapi/NetApi.h"

namespace kolmaro {

inline constexpr int kHeadlessDirectoryFailed = 1;
inline constexpr int kHeadlessUsageError = 2;
inline constexpr int kHeadlessChangesFound = 3; // --compare found changes

// Fills the group list and runs the report as the window does, then writes the table to `out`
// or the options' output file; messages go to `err`. Returns the program's exit status.
int RunHeadlessReport(const HeadlessOptions& options, NetApi& directory,
                      const RegionalSettings& regional, std::ostream& out, std::ostream& err);

// `kolmaro report ARGS...` from start to exit status, without any display.
int HeadlessReportMain(int argc, char** argv, const std::vector<std::string>& args);

} // namespace kolmaro
