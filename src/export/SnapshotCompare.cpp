#include "export/SnapshotCompare.h"

#include <ostream>
#include <unordered_map>

#include "base/AsciiCase.h"
#include "table/ReportColumns.h"

namespace kolmaro {
namespace {

// How much younger a password may look than its age and the time between the reports say
// without counting as set again: the members of one run are read over some time.
constexpr std::int64_t kPasswordAgeSlack = 3600;

// A member's RID, or its SID where it has none.
std::string MatchKey(const SnapshotMember& m) {
    if (m.rid) // four bytes: shorter than any SID, and kept without an allocation
        return std::string(reinterpret_cast<const char*>(&*m.rid), sizeof *m.rid);
    return m.sid;
}

const std::string& NameOf(const SnapshotMember& m) {
    static const std::string none;
    return m.values[0] ? *m.values[0] : none;
}

std::int64_t Whole(const std::string& text) {
    return std::stoll(text);
}

// Whether the password was set between the reports: it is younger than the older report's age
// and the time since would make it.
bool PasswordSetAgain(const std::string& before, const std::string& after, std::int64_t elapsed) {
    return Whole(after) + kPasswordAgeSlack < Whole(before) + elapsed;
}

// Whether field k is compared between the sides.
bool Compared(std::size_t k, const SnapshotChanges& changes, const ValueChange& v) {
    const SnapshotField& f = kSnapshotFields[k];
    if (f.perController && !changes.perControllerCompared)
        return false;
    // A list or path one run did not read is no change.
    const bool readByEither = f.kind == SnapshotKind::List || k == kMemberThroughField;
    return !readByEither || (v.before && v.after);
}

std::vector<ValueChange> ValueChanges(const SnapshotMember& before, const SnapshotMember& after,
                                      const SnapshotChanges& changes, std::int64_t elapsed) {
    std::vector<ValueChange> out;
    for (std::size_t k = 0; k < kSnapshotFieldCount; ++k) {
        ValueChange v{k, before.values[k], after.values[k]};
        if (v.before == v.after || !Compared(k, changes, v))
            continue;
        if (kSnapshotFields[k].kind == SnapshotKind::Seconds && v.before && v.after &&
            !PasswordSetAgain(*v.before, *v.after, elapsed))
            continue;
        out.push_back(std::move(v));
    }
    return out;
}

const char* KindWord(MemberChangeKind kind) {
    switch (kind) {
    case MemberChangeKind::Added:
        return "added";
    case MemberChangeKind::Removed:
        return "removed";
    case MemberChangeKind::Changed:
        break;
    }
    return "changed";
}

std::string MemberLabel(const SnapshotMember& m) {
    std::string label = NameOf(m);
    if (m.rid)
        label += " (RID " + std::to_string(*m.rid) + ")";
    else if (label != m.sid)
        label += " (" + m.sid + ")";
    return label;
}

// The titles of the values that were not compared, "A, B and C".
std::string NotComparedTitles() {
    std::vector<std::string_view> titles;
    for (const SnapshotField& f : kSnapshotFields)
        if (f.perController)
            titles.push_back(f.title);
    std::string text;
    for (std::size_t k = 0; k < titles.size(); ++k) {
        if (k != 0)
            text += k + 1 == titles.size() ? " and " : ", ";
        text += titles[k];
    }
    return text;
}

std::string SideText(const SnapshotHeader& h) {
    return h.taken.empty() ? std::string("an unknown time") : h.taken;
}

void AppendSide(std::string& out, const char* key, const SnapshotHeader& h) {
    out += ",\n  \"";
    out += key;
    out += "\": {\"taken\": ";
    AppendSnapshotString(out, h.taken);
    out += ", \"program_version\": ";
    AppendSnapshotString(out, h.programVersion);
    out += ", \"filter\": ";
    AppendSnapshotString(out, h.filter);
    out += '}';
}

void AppendMemberKeys(std::string& out, const SnapshotMember& m) {
    out += "{\"rid\": ";
    out += m.rid ? std::to_string(*m.rid) : "null";
    out += ", \"sid\": ";
    if (m.sid.empty())
        out += "null";
    else
        AppendSnapshotString(out, m.sid);
    out += ", \"name\": ";
    AppendSnapshotString(out, NameOf(m));
}

} // namespace

std::string ComparisonRefusal(const SnapshotHeader& before, const SnapshotHeader& after) {
    const auto where = [](const SnapshotHeader& h) {
        return std::string(h.domainMode ? "domain " : "server ") + h.target;
    };
    if (before.formatVersion > kSnapshotFormatVersion)
        return "the snapshot has format version " + std::to_string(before.formatVersion) +
               ", and this program reads versions up to " + std::to_string(kSnapshotFormatVersion);
    if (before.domainMode != after.domainMode ||
        !EqualsIgnoringAsciiCase(before.target, after.target))
        return "the snapshot is of the " + where(before) + ", not of the " + where(after);
    if (!EqualsIgnoringAsciiCase(before.group, after.group))
        return "the snapshot is of the group " + before.group + ", not of " + after.group;
    return {};
}

SnapshotChanges CompareSnapshots(const Snapshot& before, const Snapshot& after) {
    SnapshotChanges changes;
    changes.perControllerCompared = before.header.everyController && after.header.everyController;
    const std::optional<std::int64_t> from = IsoUtcSeconds(before.header.taken);
    const std::optional<std::int64_t> to = IsoUtcSeconds(after.header.taken);
    const std::int64_t elapsed = from && to && *to > *from ? *to - *from : 0;

    std::unordered_map<std::string, const SnapshotMember*> older;
    older.reserve(before.members.size());
    for (const SnapshotMember& m : before.members)
        older.emplace(MatchKey(m), &m);
    std::unordered_map<std::string, bool> seen;
    std::vector<MemberChange> later;
    for (const SnapshotMember& m : after.members) {
        const std::string key = MatchKey(m);
        const auto found = older.find(key);
        if (found == older.end()) {
            later.push_back({MemberChangeKind::Added, &m, {}});
            continue;
        }
        std::vector<ValueChange> values = ValueChanges(*found->second, m, changes, elapsed);
        older.erase(found);
        if (!values.empty())
            later.push_back({MemberChangeKind::Changed, &m, std::move(values)});
    }
    for (const SnapshotMember& m : before.members)
        if (older.count(MatchKey(m)) != 0)
            changes.members.push_back({MemberChangeKind::Removed, &m, {}});
    for (MemberChange& c : later)
        changes.members.push_back(std::move(c));
    return changes;
}

std::string NotComparedNote() {
    return NotComparedTitles() + " are not compared: each controller keeps its own, and only "
                                 "reports that asked every controller can be compared.";
}

std::string FilterNote(const SnapshotHeader& before, const SnapshotHeader& after) {
    if (before.filter == after.filter)
        return {};
    return "The snapshot's report was filtered with " + before.filter + ", this one with " +
           after.filter + ".";
}

std::string NestingNote(const SnapshotHeader& before, const SnapshotHeader& after) {
    // Likewise members that only nesting brings in.
    if (before.nested == after.nested)
        return {};
    return before.nested
               ? "The snapshot's report included the members of nested groups, this one does not."
               : "The snapshot's report left out the members of nested groups, this one includes "
                 "them.";
}

std::string SnapshotValueText(const SnapshotField& field, const std::optional<std::string>& value) {
    if (!value)
        return field.kind == SnapshotKind::Date ? std::string(kNeverText) : "(not read)";
    switch (field.kind) {
    case SnapshotKind::Seconds:
        return std::to_string(Whole(*value) / 86400);
    case SnapshotKind::Bool:
        return *value == "true" ? "Yes" : "No";
    case SnapshotKind::List: {
        if (value->empty())
            return "(none)";
        std::string text = "\"";
        for (const char c : *value)
            text += c == kSnapshotListSeparator ? std::string("\" \"") : std::string(1, c);
        return text + "\"";
    }
    case SnapshotKind::Text:
        return value->empty() ? "(empty)" : *value;
    case SnapshotKind::Date:
        return IsoUtcText(Whole(*value));
    case SnapshotKind::Number:
        break;
    }
    return *value;
}

void WriteChangesText(const SnapshotChanges& changes, const Snapshot& before, const Snapshot& after,
                      std::ostream& out) {
    const SnapshotHeader& h = after.header;
    out << "Changes in the group " << h.group << " of the "
        << (h.domainMode ? "domain " : "server ") << h.target << " from " << SideText(before.header)
        << " to " << SideText(h) << ":\n";
    int added = 0, removed = 0, changed = 0;
    for (const MemberChange& c : changes.members) {
        const char* word = c.kind == MemberChangeKind::Added     ? "Added:   "
                           : c.kind == MemberChangeKind::Removed ? "Removed: "
                                                                 : "Changed: ";
        (c.kind == MemberChangeKind::Added     ? added
         : c.kind == MemberChangeKind::Removed ? removed
                                               : changed)++;
        out << word << MemberLabel(*c.member) << '\n';
        for (const ValueChange& v : c.values) {
            const SnapshotField& f = kSnapshotFields[v.field];
            out << "    " << f.title << ": " << SnapshotValueText(f, v.before) << " \u2192 "
                << SnapshotValueText(f, v.after);
            if (f.kind == SnapshotKind::Seconds)
                out << " (password reset)";
            out << '\n';
        }
    }
    // Members another filter leaves out or lets in are no change of theirs.
    if (const std::string note = FilterNote(before.header, h); !note.empty())
        out << note << '\n';
    if (const std::string note = NestingNote(before.header, h); !note.empty())
        out << note << '\n';
    if (!changes.perControllerCompared)
        out << NotComparedNote() << '\n';
    if (!changes.Any())
        out << "No changes.\n";
    else
        out << changes.members.size() << (changes.members.size() == 1 ? " change: " : " changes: ")
            << added << " added, " << removed << " removed, " << changed << " changed.\n";
}

void WriteChangesJson(const SnapshotChanges& changes, const Snapshot& before, const Snapshot& after,
                      std::ostream& out) {
    std::string text = "{\n  \"mode\": ";
    AppendSnapshotString(text, after.header.domainMode ? "domain" : "server");
    text += ",\n  \"target\": ";
    AppendSnapshotString(text, after.header.target);
    text += ",\n  \"group\": ";
    AppendSnapshotString(text, after.header.group);
    AppendSide(text, "before", before.header);
    AppendSide(text, "after", after.header);
    text += ",\n  \"not_compared\": [";
    bool first = true;
    for (const SnapshotField& f : kSnapshotFields)
        if (f.perController && !changes.perControllerCompared) {
            text += first ? "\"" : ", \"";
            text += f.key;
            text += '"';
            first = false;
        }
    text += "],\n  \"changes\": [";
    for (std::size_t n = 0; n < changes.members.size(); ++n) {
        const MemberChange& c = changes.members[n];
        text += n == 0 ? "\n    " : ",\n    ";
        AppendMemberKeys(text, *c.member);
        text += ", \"change\": \"";
        text += KindWord(c.kind);
        text += "\", \"values\": [";
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            const ValueChange& v = c.values[k];
            const SnapshotField& f = kSnapshotFields[v.field];
            text += k == 0 ? "{\"value\": \"" : ", {\"value\": \"";
            text += f.key;
            text += "\", \"before\": ";
            AppendSnapshotValue(text, f.kind, v.before);
            text += ", \"after\": ";
            AppendSnapshotValue(text, f.kind, v.after);
            text += '}';
        }
        text += "]}";
    }
    text += changes.members.empty() ? "]\n}\n" : "\n  ]\n}\n";
    out << text;
}

ReportTableSettings ChangesTableSettings() {
    ReportTableSettings s;
    s.columnHeaders = {"Change", "UserID", "RID", "SID", "Value", "Before", "After"};
    s.colCount = static_cast<int>(s.columnHeaders.size());
    s.rowCount = 2; // a table of one row would have no header row
    s.fixedRows = 1;
    s.fixedCols = 0;
    s.enableHtml = false;
    return s;
}

void FillChangesTable(const SnapshotChanges& changes, ReportTable& table) {
    std::vector<std::string_view> notCompared;
    for (const SnapshotField& f : kSnapshotFields)
        if (f.perController && !changes.perControllerCompared)
            notCompared.push_back(f.title);
    int rows = static_cast<int>(notCompared.size());
    for (const MemberChange& c : changes.members)
        rows += c.values.empty() ? 1 : static_cast<int>(c.values.size());
    table.SetDataRowCount(rows);
    int row = table.FixedRows();
    for (const MemberChange& c : changes.members) {
        const auto start = [&](int r) {
            table.SetCell(0, r, KindWord(c.kind));
            table.SetCell(1, r, NameOf(*c.member));
            table.SetCell(2, r, c.member->rid ? std::to_string(*c.member->rid) : "");
            table.SetCell(3, r, c.member->sid);
        };
        if (c.values.empty())
            start(row++);
        for (const ValueChange& v : c.values) {
            const SnapshotField& f = kSnapshotFields[v.field];
            start(row);
            table.SetCell(4, row, std::string(f.title));
            table.SetCell(5, row, SnapshotValueText(f, v.before));
            table.SetCell(6, row++, SnapshotValueText(f, v.after));
        }
    }
    // The auditor's copy says what it could not tell, as the text does.
    for (const std::string_view title : notCompared) {
        table.SetCell(0, row, "not compared");
        table.SetCell(4, row++, std::string(title));
    }
}

} // namespace kolmaro
