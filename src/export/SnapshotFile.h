#pragma once
#include <array>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "directory/UserReport.h"

namespace kolmaro {

// The version of the snapshot format this program writes; it reads this one and older ones.
inline constexpr int kSnapshotFormatVersion = 1;
inline constexpr std::string_view kSnapshotFormatName = "kolmaro-snapshot";

// How a member's value is kept in a snapshot.
enum class SnapshotKind {
    Text,    // a string
    Date,    // "YYYY-MM-DDTHH:MM:SSZ" (UTC), or null for "Never"
    Number,  // a whole number
    Seconds, // a whole number of seconds, shown as whole days
    Bool,    // true or false
    List     // an array of names, sorted; null when the run did not read them
};

// One value a snapshot keeps per member.
struct SnapshotField {
    std::string_view key;   // its name in the file
    std::string_view title; // its name for people: the report column's title where it has one
    SnapshotKind kind;
    bool perController; // each controller keeps its own, so one controller's value is no fact
};

// Every value of a member, in the order the file writes them.
inline constexpr SnapshotField kSnapshotFields[] = {
    {"name", "UserID", SnapshotKind::Text, false},
    {"password_age", "PWD Age", SnapshotKind::Seconds, false},
    {"privilege", "Privilege", SnapshotKind::Text, false},
    {"home_dir_drive", "HomeDirDrive", SnapshotKind::Text, false},
    {"home_dir", "Home Dir", SnapshotKind::Text, false},
    {"comment", "Comment", SnapshotKind::Text, false},
    {"script_path", "ScriptPath", SnapshotKind::Text, false},
    {"full_name", "Full Name", SnapshotKind::Text, false},
    {"user_comment", "User Comment", SnapshotKind::Text, false},
    {"last_logon", "Last Logon", SnapshotKind::Date, true},
    {"last_logoff", "Last Logoff", SnapshotKind::Date, true},
    {"acct_expires", "Acct Expires", SnapshotKind::Date, false},
    {"bad_pw_count", "Bad Pwds", SnapshotKind::Number, true},
    {"num_logons", "NumLogons", SnapshotKind::Number, true},
    {"profile", "Profile", SnapshotKind::Text, false},
    {"password_expired", "Pwd Exp", SnapshotKind::Bool, false},
    {"disabled", "Disabled", SnapshotKind::Bool, false},
    {"locked_out", "Locked Out", SnapshotKind::Bool, false},
    {"primary_group_id", "Primary Group", SnapshotKind::Number, false},
    {"domain_groups", "Domain Groups", SnapshotKind::List, false},
    {"local_groups", "Local Groups", SnapshotKind::List, false},
    {"member_through", "Member Through", SnapshotKind::Text, false},
};
inline constexpr std::size_t kSnapshotFieldCount = std::size(kSnapshotFields);

// The index of the field named `key` in kSnapshotFields, or kSnapshotFieldCount.
constexpr std::size_t SnapshotFieldIndex(std::string_view key) {
    std::size_t k = 0;
    while (k < kSnapshotFieldCount && kSnapshotFields[k].key != key)
        ++k;
    return k;
}
// Kept only by a snapshot made with nested groups (the file has no key otherwise): the groups
// between the reported one and the member, empty for a direct member.
inline constexpr std::size_t kMemberThroughField = SnapshotFieldIndex("member_through");
static_assert(kSnapshotFieldCount + 3 <= 64, "the reader checks a member's keys in 64 bits");

// What a snapshot's report was asked and when.
struct SnapshotHeader {
    int formatVersion = kSnapshotFormatVersion;
    std::string programVersion;
    bool domainMode = true;
    std::string target; // the domain or server
    std::string group;
    std::string filter = "none"; // as --filter takes it
    bool globalGroups = false;
    bool localGroups = false;
    bool nested = false;
    bool everyController = false;
    std::vector<std::string> controllers; // the controllers asked, as far as known
    std::string taken;                    // when the report ran, UTC ISO 8601
};

// One member. A date is kept as its seconds since 1970, a list's names joined by
// kSnapshotListSeparator.
struct SnapshotMember {
    std::optional<std::uint32_t> rid;
    std::string sid; // empty when the run did not learn it
    std::array<std::optional<std::string>, kSnapshotFieldCount> values; // nothing: null
};
inline constexpr char kSnapshotListSeparator = '\x1f';

struct Snapshot {
    SnapshotHeader header;
    std::vector<SnapshotMember> members;
};

// A snapshot file that cannot be read; the message names the file and the place.
class ESnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The snapshot of a finished run's displayed rows.
Snapshot SnapshotOf(SnapshotHeader header, const std::vector<ReportRecord>& records);

// Writes the snapshot as JSON: the header's fields, then one member a line.
void WriteSnapshot(const Snapshot& snapshot, std::ostream& out);

// Reads a snapshot written by this or an older version. Raises EJsonSyntax with the place of the
// first fault, whether of the JSON or of a value. With `headerOnly`, it stops at the members
// (which the writer puts last) and leaves them out.
Snapshot ReadSnapshot(std::string_view text, bool headerOnly = false);

// The bytes of a snapshot file (a regular one); raises ESnapshotError naming the file.
std::string ReadSnapshotBytes(const std::string& path);

// ReadSnapshot of the text of file `path`; raises ESnapshotError whose message starts with its
// name.
Snapshot ReadSnapshotText(const std::string& path, std::string_view text, bool headerOnly = false);

// ReadSnapshotText of a file.
Snapshot ReadSnapshotFile(const std::string& path);

// Appends a value in the file's JSON form.
void AppendSnapshotValue(std::string& out, SnapshotKind kind,
                         const std::optional<std::string>& value);

// Appends `text` as a JSON string, quotes and all.
void AppendSnapshotString(std::string& out, std::string_view text);

// A list's names, sorted, in the form SnapshotMember keeps them.
std::string JoinedSnapshotList(std::vector<std::string> names);

// The UTC ISO 8601 text of platform seconds since 1970.
std::string IsoUtcText(std::int64_t seconds);

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ"; nothing when the text is not that.
std::optional<std::int64_t> IsoUtcSeconds(std::string_view text);

} // namespace kolmaro
