#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/ProgramOptions.h"
#include "netapi/NetApi.h"
#include "samba/LogonDirectory.h"

namespace kolmaro {

// Which directory a start of the program opens, and what the window and the command line each
// do their own way.
struct DirectoryChoice {
    ProgramOptions::Source source = ProgramOptions::Source::Samba;
    std::string directoryFile; // for SampleFile
    // The controller named for `domain` on the command line; it wins over the settings file.
    // Empty: none.
    std::string domain;
    std::string controller;
    // Asked for a logon when there is no Kerberos ticket or a server refuses the logon given.
    LogonDirectory::AskLogon askLogon;
    // See LogonDirectory::SetRetryLeftUnansweredIsCancel.
    bool retryLeftUnansweredIsCancel = false;
};

// Samba cannot be used on this computer; says why in SambaDirectory::SetupProblem's words.
class ESambaSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The directory chosen: a sample, or the network through Samba with the user's logon and the
// controllers named in the settings file. Throws ESambaSetupError when Samba cannot be used, and
// another std::exception with a message for the user when a sample file cannot be read.
std::unique_ptr<NetApi> OpenDirectory(const DirectoryChoice& choice);

} // namespace kolmaro
