#include "export/SnapshotFile.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "base/CalendarDays.h"
#include "export/JsonFile.h"

namespace kolmaro {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// A platform time field, or null where the report shows "Never".
std::optional<std::string> DateOf(std::uint32_t field, bool never) {
    if (never)
        return std::nullopt;
    return std::to_string(field);
}

SnapshotMember MemberOf(const ReportRecord& record, bool nested) {
    SnapshotMember m;
    if (nested)
        m.values[kMemberThroughField] = record.through;
    std::size_t k = 0;
    const auto put = [&m, &k](std::optional<std::string> value) { m.values[k++] = value; };
    if (!record.unnamedSid.empty()) {
        m.sid = record.unnamedSid;
        put(record.unnamedSid);
        return m; // nothing else of it is known but the way it came in
    }
    const UserInfo3& info = record.info;
    const auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
    m.rid = info.user_id;
    put(info.name);
    put(std::to_string(info.password_age));
    put(PrivilegeText(info.priv));
    put(info.home_dir_drive);
    put(info.home_dir);
    put(info.comment);
    put(info.script_path);
    put(info.full_name);
    put(info.usr_comment);
    put(DateOf(info.last_logon, info.last_logon == 0));
    put(DateOf(info.last_logoff, info.last_logoff == 0 || info.last_logoff == TIMEQ_FOREVER));
    put(DateOf(info.acct_expires, info.acct_expires == TIMEQ_FOREVER));
    put(std::to_string(info.bad_pw_count));
    put(std::to_string(info.num_logons));
    put(info.profile);
    put(boolean(info.password_expired == 1));
    put(boolean((info.flags & UF_ACCOUNTDISABLE) != 0));
    put(boolean((info.flags & UF_LOCKOUT) != 0));
    put(std::to_string(info.primary_group_id));
    put(record.globalGroupsRead ? std::optional(JoinedSnapshotList(record.globalGroups))
                                : std::nullopt);
    put(record.localGroupsRead ? std::optional(JoinedSnapshotList(record.localGroups))
                               : std::nullopt);
    return m;
}

void AppendBoolKey(std::string& out, const char* key, bool value) {
    out += ", \"";
    out += key;
    out += value ? "\": true" : "\": false";
}

std::string HeaderText(const SnapshotHeader& h) {
    std::string out = "{\n  \"format\": ";
    AppendSnapshotString(out, kSnapshotFormatName);
    out += ",\n  \"format_version\": " + std::to_string(h.formatVersion);
    out += ",\n  \"program_version\": ";
    AppendSnapshotString(out, h.programVersion);
    out += ",\n  \"mode\": ";
    AppendSnapshotString(out, h.domainMode ? "domain" : "server");
    out += ",\n  \"target\": ";
    AppendSnapshotString(out, h.target);
    out += ",\n  \"group\": ";
    AppendSnapshotString(out, h.group);
    out += ",\n  \"controllers\": [";
    for (std::size_t k = 0; k < h.controllers.size(); ++k) {
        if (k != 0)
            out += ", ";
        AppendSnapshotString(out, h.controllers[k]);
    }
    out += "],\n  \"taken\": ";
    AppendSnapshotString(out, h.taken);
    out += ",\n  \"options\": {\"filter\": ";
    AppendSnapshotString(out, h.filter);
    AppendBoolKey(out, "global_groups", h.globalGroups);
    AppendBoolKey(out, "local_groups", h.localGroups);
    AppendBoolKey(out, "nested", h.nested);
    AppendBoolKey(out, "every_controller", h.everyController);
    out += "},\n  \"members\": [";
    return out;
}

} // namespace

void AppendSnapshotString(std::string& out, std::string_view text) {
    out += '"';
    AppendJsonString(out, text);
    out += '"';
}

void AppendSnapshotValue(std::string& out, SnapshotKind kind,
                         const std::optional<std::string>& value) {
    if (!value) {
        out += "null";
        return;
    }
    switch (kind) {
    case SnapshotKind::Number:
    case SnapshotKind::Seconds:
    case SnapshotKind::Bool:
        out += *value;
        return;
    case SnapshotKind::List: {
        out += '[';
        std::size_t start = 0;
        for (bool first = true; !value->empty() && start <= value->size(); first = false) {
            std::size_t end = value->find(kSnapshotListSeparator, start);
            if (end == std::string::npos)
                end = value->size();
            if (!first)
                out += ", ";
            AppendSnapshotString(out, std::string_view(*value).substr(start, end - start));
            start = end + 1;
        }
        out += ']';
        return;
    }
    case SnapshotKind::Date:
        AppendSnapshotString(out, IsoUtcText(std::stoll(*value)));
        return;
    case SnapshotKind::Text:
        AppendSnapshotString(out, *value);
        return;
    }
}

std::string IsoUtcText(std::int64_t seconds) {
    const std::int64_t days =
        seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    const std::int64_t rest = seconds - days * kSecondsPerDay;
    const CivilDate d = CivilFromDays(days);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year, d.month, d.day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

Snapshot SnapshotOf(SnapshotHeader header, const std::vector<ReportRecord>& records) {
    Snapshot s;
    s.header = std::move(header);
    s.members.reserve(records.size());
    for (const ReportRecord& record : records)
        s.members.push_back(MemberOf(record, s.header.nested));
    return s;
}

void WriteSnapshot(const Snapshot& snapshot, std::ostream& out) {
    out << HeaderText(snapshot.header);
    std::string line;
    for (std::size_t n = 0; n < snapshot.members.size(); ++n) {
        const SnapshotMember& m = snapshot.members[n];
        line.assign(n == 0 ? "\n    {\"rid\": " : ",\n    {\"rid\": ");
        line += m.rid ? std::to_string(*m.rid) : "null";
        line += ", \"sid\": ";
        if (m.sid.empty())
            line += "null";
        else
            AppendSnapshotString(line, m.sid);
        for (std::size_t k = 0; k < kSnapshotFieldCount; ++k) {
            // Files made without nested groups stay as they were before the path was kept.
            if (k == kMemberThroughField && !m.values[k])
                continue;
            line += ", \"";
            line += kSnapshotFields[k].key;
            line += "\": ";
            AppendSnapshotValue(line, kSnapshotFields[k].kind, m.values[k]);
        }
        line += '}';
        out << line;
    }
    out << (snapshot.members.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

} // namespace kolmaro
