#pragma once
// The report's column titles as the user reads them, spelt out here rather than taken from the
// program's own list, so that a wrong title in the program fails the tests.
#include <string>
#include <vector>

namespace kolmaro::test {

inline const std::vector<std::string> kColumnTitles = {
    "UserID",     "PWD Age",   "Privilege",    "HomeDirDrive", "Home Dir",      "Comment",
    "ScriptPath", "Full Name", "User Comment", "Last Logon",   "Last Logoff",   "Acct Expires",
    "Bad Pwds",   "NumLogons", "Profile",      "Pwd Exp",      "Domain Groups", "Local Groups"};

} // namespace kolmaro::test
