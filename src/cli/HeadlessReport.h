#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/ProgramOptions.h"
#include "directory/UserReport.h"
#include "netapi/NetApi.h"
#include "locale/RegionalSettings.h"

namespace kolmaro {

class ReportTable;

// What `kolmaro report` was asked for: the window's query controls, the Hide menu, and where and
// how the finished table goes.
struct HeadlessOptions {
    enum class Format { Json, Tsv, Csv, Html, Pdf, Xlsx };

    bool domainMode = true;
    std::string target;     // the domain (domain mode) or server (server mode)
    std::string controller; // the domain's controller, named instead of looked up; empty: none
    std::string group;
    ProgramOptions::Source source = ProgramOptions::Source::Samba;
    std::string directoryFile; // for SampleFile
    ReportFilter filter = ReportFilter::None;
    int passwordAttempts = 0;
    int minPasswordAge = 0;
    bool globalGroups = false;
    bool localGroups = false;
    std::vector<int> hiddenColumns; // stored column indexes, in the order given
    Format format = Format::Json;
    std::string outputFile; // empty: standard output
    std::string user;
    std::string authenticationFile;
    std::optional<int> timeoutSeconds; // each directory call's deadline
    bool help = false;
    // Whether the caption's progress text is drawn on the error stream (a terminal).
    bool showProgress = false;
    std::string error; // a usage error, in words for the user; empty when the line was fine
};

inline constexpr int kHeadlessDirectoryFailed = 1;
inline constexpr int kHeadlessUsageError = 2;

// Reads the arguments that follow `report` on the command line.
HeadlessOptions ParseHeadlessOptions(const std::vector<std::string>& args);

// The text of `kolmaro report --help`.
std::string HeadlessUsage(const std::string& programName);

// The stored column that `--hide` names by header title (any case) or by stored index; -1 when the
// Hide menu does not offer such a column.
int HideColumnOf(const std::string& name);

// The table's displayed users as a JSON array of objects keyed by the shown columns' titles.
void WriteReportJson(const ReportTable& table, std::ostream& out);

// The clipboard text of the whole table, header row included, every line ended by CR LF.
std::string ReportTsvText(const ReportTable& table);

// Fills the group list and runs the report as the window does, then writes the table to `out`
// or the options' output file; messages go to `err`. Returns the program's exit status.
int RunHeadlessReport(const HeadlessOptions& options, NetApi& directory,
                      const RegionalSettings& regional, std::ostream& out, std::ostream& err);

// `kolmaro report ARGS...` from start to exit status, without any display.
int HeadlessReportMain(int argc, char** argv, const std::vector<std::string>& args);

} // namespace kolmaro
