#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ProgramOptions.h"
#include "directory/UserReport.h"
#include "settings/ReadProtocol.h"

namespace kolmaro {

// What `kolmaro report` was asked for: the window's query controls, the Hide menu, and where and
// how the finished table goes.
struct HeadlessOptions {
    enum class Format { Json, Tsv, Csv, Html, Pdf, Xlsx, Snapshot, Text };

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
    bool nested = false;            // include the members of nested groups
    bool everyController = false;   // ask every controller of the domain (domain mode)
    std::vector<int> hiddenColumns; // stored column indexes, in the order given
    Format format = Format::Json;
    std::string outputFile;    // empty: standard output
    std::string compareFile;   // the snapshot the report is compared with; empty: none
    bool forceCompare = false; // compare a snapshot of another group, domain or version
    std::string user;
    std::string authenticationFile;
    std::optional<int> timeoutSeconds;    // each directory call's deadline
    std::optional<ReadProtocol> protocol; // how a domain's records are read; nothing: the setting
    bool help = false;
    // Whether the caption's progress text is drawn on the error stream (a terminal).
    bool showProgress = false;
    std::string error; // a usage error, in words for the user; empty when the line was fine
};

// One value of --format and what it asks of the run.
struct HeadlessFormat {
    std::string_view name; // as typed after --format
    HeadlessOptions::Format format;
    bool needsOutputFile;      // it cannot go to standard output
    bool drawsPages;           // it needs Qt's fonts, hence a QGuiApplication
    bool writesReport = true;  // it can hold the report
    bool writesChanges = true; // it can hold what --compare found
};

// Every value of --format, in the order the usage error lists them.
inline constexpr HeadlessFormat kHeadlessFormats[] = {
    {"json", HeadlessOptions::Format::Json, false, false},
    {"tsv", HeadlessOptions::Format::Tsv, false, false},
    {"csv", HeadlessOptions::Format::Csv, false, false},
    {"html", HeadlessOptions::Format::Html, false, false},
    {"pdf", HeadlessOptions::Format::Pdf, true, true, true, false},
    {"xlsx", HeadlessOptions::Format::Xlsx, true, false},
    {"snapshot", HeadlessOptions::Format::Snapshot, false, false, true, false},
    {"text", HeadlessOptions::Format::Text, false, false, false, true},
};

// The row of kHeadlessFormats for `format`.
const HeadlessFormat& HeadlessFormatOf(HeadlessOptions::Format format);

// Reads the arguments that follow `report` on the command line.
HeadlessOptions ParseHeadlessOptions(const std::vector<std::string>& args);

// What a run of the report the options ask for reads.
FixedReportControls ReportControlsOf(const HeadlessOptions& options);

// The text of `kolmaro report --help`.
std::string HeadlessUsage(const std::string& programName);

// The stored column that `--hide` names by header title (any case) or by stored index; -1 when the
// Hide menu does not offer such a column.
int HideColumnOf(const std::string& name);

} // namespace kolmaro
