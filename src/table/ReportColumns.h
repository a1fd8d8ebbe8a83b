#pragma once
#include <array>
#include <string_view>

namespace kolmaro {

// The report's columns, in stored order: the one list the report run, the window and the command
// line read their titles and their hideable set from. A report that includes nested groups has
// one more column after the others, "Member Through".
inline constexpr int kReportColumnCount = 18;
inline constexpr int kMemberThroughColumn = kReportColumnCount;
inline constexpr int kNestedReportColumnCount = kReportColumnCount + 1;

inline constexpr std::array<std::string_view, kNestedReportColumnCount> kReportColumnTitles = {
    "UserID",      "PWD Age",       "Privilege",    "HomeDirDrive",  "Home Dir",
    "Comment",     "ScriptPath",    "Full Name",    "User Comment",  "Last Logon",
    "Last Logoff", "Acct Expires",  "Bad Pwds",     "NumLogons",     "Profile",
    "Pwd Exp",     "Domain Groups", "Local Groups", "Member Through"};

// How many columns a report has.
constexpr int ReportColumnCount(bool includeNested) {
    return includeNested ? kNestedReportColumnCount : kReportColumnCount;
}

// What the report writes in a date column for a time that never came (no logon, no expiry).
inline constexpr std::string_view kNeverText = "Never";

// A column the Hide menu offers: its stored number, and the menu item's object name and caption.
struct HideableColumn {
    int column;
    const char* menuName;
    const char* menuCaption;
};

inline constexpr HideableColumn kHideableColumns[] = {
    {1, "PWDAge1", "PWD Age"},
    {2, "Privilege1", "Privilege"},
    {3, "HomeDirDrive1", "Home Dir Drive"},
    {4, "Homedir1", "Homedir"},
    {5, "Comment1", "Comment"},
    {6, "ScriptPath1", "ScriptPath"},
    {7, "FullName1", "FullName"},
    {8, "UserComment1", "User Comment"},
    {9, "LastLogon1", "Last Logon"},
    {10, "LastLogon2", "Last Logoff"},
    {11, "AcftExpires1", "Acct Expires"},
    {12, "BadPwds1", "Bad Pwds"},
    {13, "NumLogons1", "Num Logons"},
    {16, "DomainGroups1", "Domain Groups"},
    {17, "LocalGroups1", "Local Groups"},
    {kMemberThroughColumn, "MemberThrough1", "Member Through"},
};

} // namespace kolmaro
