#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kolmaro {

// Where the program reads its accounts from, and what else the command line asked for.
struct ProgramOptions {
    enum class Source { Samba, BuiltInSample, SampleFile };
    Source source = Source::Samba;
    std::string directoryFile;         // for SampleFile
    std::optional<int> timeoutSeconds; // each directory call's deadline, from --timeout
    bool help = false;
    bool version = false;
    std::string error; // a usage error, in words for the user; empty when the line was fine
};

// Reads the window program's arguments (without the program name).
ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

// The text of --help.
std::string ProgramUsage(const std::string& programName);

// What a usage error prints after its message: the usage lines of `help` and where the rest is,
// so that the message itself stays on the screen.
std::string UsageReminder(const std::string& help, const std::string& helpCommand);

} // namespace kolmaro
