#pragma once
#include <iosfwd>
#include <optional>
#include <string>

#include "samba/SambaCredentials.h"

namespace kolmaro {

// The logons a run without a window can offer once the Kerberos ticket is missing or refused:
// an authentication file (tried once), or a user whose password is asked on the terminal.
class HeadlessLogon {
public:
    HeadlessLogon(std::optional<SambaCredentials> fromFile, std::string user, std::ostream& err);

    // The next logon to try on `server`; nothing when there is none left, so the refusal that
    // `reason` names stands. Throws std::runtime_error when no way to log on was given at all.
    std::optional<SambaCredentials> Ask(const std::string& server, const std::string& reason);

private:
    std::optional<SambaCredentials> fromFile_;
    bool fileGiven_;
    std::string user_;
    std::ostream& err_;
    int prompts_ = 0;
};

// Reads a line from the controlling terminal with echo off, after showing `prompt` there; nothing
// when there is no terminal or it reached its end (then `ended` is true). Never reads standard
// input or the environment.
std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt, bool& ended);

// Reads an authentication file of Samba's -A format; a warning goes to `err` when users other
// than its owner may read or change it. Throws std::runtime_error when it cannot be used.
SambaCredentials ReadAuthenticationFile(const std::string& path, std::ostream& err);

} // namespace kolmaro
