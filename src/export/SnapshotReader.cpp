#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <string>

#include "base/CalendarDays.h"
#include "export/JsonCursor.h"
#include "export/SnapshotFile.h"

namespace kolmaro {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kMaxField = std::numeric_limits<std::uint32_t>::max();

// The index of the field named `key`, or kSnapshotFieldCount; `hint` is tried first (a file
// this program wrote has its fields in order).
std::size_t FieldIndexOf(std::string_view key, std::size_t hint = 0) {
    if (hint < kSnapshotFieldCount && kSnapshotFields[hint].key == key)
        return hint;
    return SnapshotFieldIndex(key);
}

// Reads one value of `kind` into the member's slot, checking it as the writer would write it.
void ReadValue(JsonCursor& in, SnapshotKind kind, std::optional<std::string>& slot) {
    if (in.Next() == JsonCursor::Kind::Null) {
        in.ReadNull();
        slot.reset();
        return;
    }
    switch (kind) {
    case SnapshotKind::Text:
        in.ReadString(slot.emplace());
        return;
    case SnapshotKind::Date: {
        const std::size_t at = in.Offset();
        const std::optional<std::int64_t> seconds = IsoUtcSeconds(in.ReadString());
        if (!seconds)
            in.FailAt(at, "a date such as \"2025-05-12T07:58:14Z\" or null is expected here");
        slot = std::to_string(*seconds);
        return;
    }
    case SnapshotKind::Number:
    case SnapshotKind::Seconds:
        slot = std::to_string(in.ReadWhole(0, kMaxField));
        return;
    case SnapshotKind::Bool:
        slot = in.ReadBool() ? "true" : "false";
        return;
    case SnapshotKind::List: {
        std::vector<std::string> names;
        in.BeginArray();
        while (in.NextItem())
            names.push_back(in.ReadString());
        slot = JoinedSnapshotList(std::move(names));
        return;
    }
    }
}

SnapshotMember ReadMember(JsonCursor& in, bool knownVersion, std::string& key) {
    SnapshotMember m;
    const std::size_t at = in.Offset();
    // The keys are checked here, a bit each: the cursor's own check costs more per member.
    in.BeginObject(false);
    std::uint64_t given = 0;
    std::size_t next = 0; // the field that follows the last one read
    while (in.NextKey(key)) {
        // The fields' bits, then the RID's and the SID's; an unknown key has none.
        const std::size_t field = key == "rid"   ? kSnapshotFieldCount + 1
                                  : key == "sid" ? kSnapshotFieldCount + 2
                                                 : FieldIndexOf(key, next);
        next = field + 1;
        if (field != kSnapshotFieldCount) {
            const std::uint64_t bit = std::uint64_t{1} << field;
            if ((given & bit) != 0)
                in.FailAt(in.KeyOffset(), "the key \"" + key + "\" is given twice");
            given |= bit;
        }
        if (key == "rid") {
            if (in.Next() == JsonCursor::Kind::Null)
                in.ReadNull();
            else
                m.rid = static_cast<std::uint32_t>(in.ReadWhole(0, kMaxField));
        } else if (key == "sid") {
            if (in.Next() == JsonCursor::Kind::Null)
                in.ReadNull();
            else
                m.sid = in.ReadString();
        } else if (field < kSnapshotFieldCount) {
            ReadValue(in, kSnapshotFields[field].kind, m.values[field]);
        } else if (knownVersion) {
            in.FailAt(in.KeyOffset(), "a member has no value \"" + key + "\"");
        } else {
            in.Skip(); // a later version's value
        }
    }
    if (!m.rid && m.sid.empty())
        in.FailAt(at, "this member has neither a \"rid\" nor a \"sid\"");
    return m;
}

void ReadOptions(JsonCursor& in, SnapshotHeader& h) {
    in.BeginObject();
    std::string key;
    while (in.NextKey(key)) {
        if (key == "filter")
            h.filter = in.ReadString();
        else if (key == "global_groups")
            h.globalGroups = in.ReadBool();
        else if (key == "local_groups")
            h.localGroups = in.ReadBool();
        else if (key == "nested")
            h.nested = in.ReadBool();
        else if (key == "every_controller")
            h.everyController = in.ReadBool();
        else
            in.Skip();
    }
}

// One header field; false when `key` is none.
bool ReadHeaderField(JsonCursor& in, const std::string& key, SnapshotHeader& h) {
    if (key == "format") {
        const std::size_t at = in.Offset();
        if (in.ReadString() != kSnapshotFormatName)
            in.FailAt(at, "this is no Kolmaro snapshot");
    } else if (key == "format_version") {
        h.formatVersion = static_cast<int>(in.ReadWhole(1, 1'000'000));
    } else if (key == "program_version") {
        h.programVersion = in.ReadString();
    } else if (key == "mode") {
        const std::size_t at = in.Offset();
        const std::string mode = in.ReadString();
        if (mode != "domain" && mode != "server")
            in.FailAt(at, "the mode is \"domain\" or \"server\"");
        h.domainMode = mode == "domain";
    } else if (key == "target") {
        h.target = in.ReadString();
    } else if (key == "group") {
        h.group = in.ReadString();
    } else if (key == "taken") {
        h.taken = in.ReadString();
    } else if (key == "controllers") {
        in.BeginArray();
        while (in.NextItem())
            h.controllers.push_back(in.ReadString());
    } else if (key == "options") {
        ReadOptions(in, h);
    } else {
        return false;
    }
    return true;
}

} // namespace

std::string JoinedSnapshotList(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string joined;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k != 0)
            joined += kSnapshotListSeparator;
        joined += names[k];
    }
    return joined;
}

std::optional<std::int64_t> IsoUtcSeconds(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != 'Z')
        return std::nullopt;
    const auto number = [&t](std::size_t at, std::size_t n) {
        int value = 0;
        for (std::size_t k = at; k < at + n; ++k) {
            if (t[k] < '0' || t[k] > '9')
                return -1;
            value = value * 10 + (t[k] - '0');
        }
        return value;
    };
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 || h > 23 ||
        mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    return DaysFromCivil(y, mo, d) * kSecondsPerDay + h * 3600 + mi * 60 + s;
}

Snapshot ReadSnapshot(std::string_view text, bool headerOnly) {
    JsonCursor in(text);
    Snapshot s;
    s.header.formatVersion = 0;
    bool isSnapshot = false;
    bool membersRead = false;
    const std::size_t start = in.Offset();
    in.BeginObject();
    std::string key;
    while (in.NextKey(key)) {
        if (key == "members" && headerOnly && isSnapshot)
            return s;
        if (key == "members") {
            // The version decides whether an unknown value is a fault or a later addition.
            const bool known = s.header.formatVersion <= kSnapshotFormatVersion;
            in.BeginArray();
            std::string member;                   // one key's buffer for all members
            s.members.reserve(text.size() / 512); // about the length of a member's line
            while (in.NextItem())
                s.members.push_back(ReadMember(in, known, member));
            membersRead = true;
        } else if (ReadHeaderField(in, key, s.header)) {
            isSnapshot = isSnapshot || key == "format";
        } else {
            in.Skip();
        }
    }
    in.End();
    if (!isSnapshot || s.header.formatVersion == 0 || !membersRead)
        in.FailAt(start, "this is no Kolmaro snapshot: \"format\", \"format_version\" or "
                         "\"members\" is missing");
    return s;
}

std::string ReadSnapshotBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A FIFO or a device could hold the reading up for good.
    if (QFileInfo(file).exists() && !QFileInfo(file).isFile())
        throw ESnapshotError(path + ": not a regular file");
    if (!file.open(QIODevice::ReadOnly))
        throw ESnapshotError(path + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ESnapshotError(path + ": " + file.errorString().toStdString());
    return bytes.toStdString();
}

Snapshot ReadSnapshotText(const std::string& path, std::string_view text, bool headerOnly) {
    try {
        return ReadSnapshot(text, headerOnly);
    } catch (const EJsonSyntax& e) {
        throw ESnapshotError(path + ": " + e.what());
    }
}

Snapshot ReadSnapshotFile(const std::string& path) {
    return ReadSnapshotText(path, ReadSnapshotBytes(path));
}

} // namespace kolmaro
