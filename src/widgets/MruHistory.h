#pragma once
#include <QString>
#include <QStringList>

#include <string>

namespace kolmaro {

class KeyValueStore;

// Whether two history entries are the same name: the same length and the same letters, case
// aside, as a combo box compares whole items.
bool SameEntry(const QString& a, const QString& b);

// The position of the entry equal to `text`, or -1.
int IndexOfEntry(const QStringList& entries, const QString& text);

// The first entry in list order that begins with `prefix`, letters compared without regard to
// case; -1 when none does. An empty prefix matches nothing.
int FirstCompletion(const QStringList& entries, const QString& prefix);

// Where a history is stored: key `path`\`section`, values `id`_Count and `id`_Item0, _Item1, ...
struct MruLocation {
    std::string path;
    std::string section;
    std::string id;

    // A history is read and written only when all three names are given.
    bool IsComplete() const { return !path.empty() && !section.empty() && !id.empty(); }
    std::string KeyPath() const { return path + '\\' + section; }
    std::string CountName() const { return id + "_Count"; }
    std::string ItemName(int index) const { return id + "_Item" + std::to_string(index); }
};

// A most-recently-used list of names, most recent first, that never holds two equal entries
// when built by its own calls, and its stored form.
class MruHistory {
public:
    static constexpr int kDefaultMaxHistory = 25;

    const QStringList& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }

    // How many entries are stored; the list in memory may hold more.
    int MaxHistory() const { return maxHistory_; }
    void SetMaxHistory(int maxHistory) { maxHistory_ = maxHistory; }

    // The position of the entry equal to `text`, or -1.
    int IndexOf(const QString& text) const { return IndexOfEntry(entries_, text); }

    // Makes `text` the most recent entry: an equal entry moves to the top keeping its spelling,
    // otherwise `text` is inserted there. Returns false, changing nothing, for an empty text.
    bool Record(const QString& text);

    // Removes the entry equal to `text`; returns false when there is none.
    bool Remove(const QString& text);

    // Adds the stored entries, skipping empty ones. Ordered: the i-th stored entry ends at
    // position i (or last, when the list is shorter), moving an equal entry already in the list;
    // not ordered: appended when no entry equals it. A missing or non-numeric count reads as 0.
    void Read(const KeyValueStore& store, const MruLocation& where, bool ordered);

    // Stores the count and the first MaxHistory entries, and deletes the item values from there
    // up to MaxHistory - 1. Throws EKeyValueStoreError when the store cannot be written.
    void Write(KeyValueStore& store, const MruLocation& where) const;

private:
    void Move(int from, int to);

    QStringList entries_;
    int maxHistory_ = kDefaultMaxHistory;
};

// The stored count: a decimal integer with an optional sign and nothing else, or 0.
int StoredCount(const std::string& text);

} // namespace kolmaro
