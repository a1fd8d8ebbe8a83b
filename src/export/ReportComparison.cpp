#include "export/ReportComparison.h"

#include <algorithm>

#include "table/ReportColumns.h"

namespace kolmaro {
namespace {

const std::string& NameOf(const SnapshotMember& m) {
    static const std::string none;
    return m.values[0] ? *m.values[0] : none;
}

// The column a value is shown in: the one of its title, else the member's own.
std::string ColumnOf(const SnapshotField& field) {
    const auto* end = kReportColumnTitles.end();
    return std::find(kReportColumnTitles.begin(), end, field.title) != end
               ? std::string(field.title)
               : std::string(kReportColumnTitles[0]);
}

std::string OldValueTip(const ValueChange& v, const std::string& since) {
    const SnapshotField& f = kSnapshotFields[v.field];
    std::string tip = std::string(f.title) + " was " + SnapshotValueText(f, v.before) +
                      " in the snapshot of " + since;
    if (f.kind == SnapshotKind::Seconds)
        tip += " (password reset)";
    return tip;
}

std::vector<std::string> ValueTexts(const SnapshotMember& m) {
    std::vector<std::string> texts;
    texts.reserve(kSnapshotFieldCount);
    for (std::size_t k = 0; k < kSnapshotFieldCount; ++k)
        texts.push_back(SnapshotValueText(kSnapshotFields[k], m.values[k]));
    return texts;
}

} // namespace

std::string SnapshotTimeText(std::string_view taken) {
    if (!IsoUtcSeconds(taken))
        return "an unknown time";
    return std::string(taken.substr(0, 10)) + " " + std::string(taken.substr(11, 5)) + " UTC";
}

ReportComparison CompareWithReport(const Snapshot& before, const Snapshot& now) {
    const SnapshotChanges changes = CompareSnapshots(before, now);
    const std::string since = SnapshotTimeText(before.header.taken);
    ReportComparison c;
    for (const MemberChange& m : changes.members) {
        switch (m.kind) {
        case MemberChangeKind::Added:
            ++c.added;
            c.marks.MarkRow(NameOf(*m.member), "Not in the snapshot of " + since);
            break;
        case MemberChangeKind::Removed:
            ++c.removed;
            c.removedMembers.push_back(ValueTexts(*m.member));
            break;
        case MemberChangeKind::Changed:
            ++c.changed;
            for (const ValueChange& v : m.values)
                c.marks.MarkCell(NameOf(*m.member), ColumnOf(kSnapshotFields[v.field]),
                                 OldValueTip(v, since));
            break;
        }
    }
    c.status = std::to_string(c.added) + " added, " + std::to_string(c.removed) + " removed, " +
               std::to_string(c.changed) + " changed since " + since;
    if (!changes.perControllerCompared)
        c.notes = NotComparedNote();
    for (const std::string& note :
         {FilterNote(before.header, now.header), NestingNote(before.header, now.header)})
        if (!note.empty())
            c.notes += (c.notes.empty() ? "" : "\n") + note;
    return c;
}

} // namespace kolmaro
