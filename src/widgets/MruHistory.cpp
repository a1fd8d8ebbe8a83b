#include "widgets/MruHistory.h"

#include "settings/KeyValueStore.h"

#include <algorithm>
#include <charconv>

namespace kolmaro {

bool SameEntry(const QString& a, const QString& b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

int FirstCompletion(const QStringList& entries, const QString& prefix) {
    if (prefix.isEmpty())
        return -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(prefix, Qt::CaseInsensitive))
            return static_cast<int>(i);
    return -1;
}

int StoredCount(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus sign but not a plus sign.
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last ? value : 0;
}

int IndexOfEntry(const QStringList& entries, const QString& text) {
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (SameEntry(entries[i], text))
            return static_cast<int>(i);
    return -1;
}

bool MruHistory::Record(const QString& text) {
    if (text.isEmpty())
        return false;
    const int index = IndexOf(text);
    if (index < 0)
        entries_.prepend(text);
    else
        Move(index, 0);
    return true;
}

bool MruHistory::Remove(const QString& text) {
    const int index = IndexOf(text);
    if (index < 0)
        return false;
    entries_.removeAt(index);
    return true;
}

void MruHistory::Read(const KeyValueStore& store, const MruLocation& where, bool ordered) {
    const std::string key = where.KeyPath();
    const int count = StoredCount(store.ReadString(key, where.CountName()).value_or(""));
    for (int i = 0; i < count; ++i) {
        const QString entry =
            QString::fromStdString(store.ReadString(key, where.ItemName(i)).value_or(""));
        if (entry.isEmpty())
            continue;
        int index = IndexOf(entry);
        if (!ordered) {
            if (index < 0)
                entries_.append(entry);
            continue;
        }
        if (index < 0) {
            entries_.append(entry);
            index = Count() - 1;
        }
        // A skipped empty value or a duplicate leaves the list shorter than i + 1.
        Move(index, std::min(i, Count() - 1));
    }
}

void MruHistory::Write(KeyValueStore& store, const MruLocation& where) const {
    const std::string key = where.KeyPath();
    const int stored = std::min(Count(), maxHistory_);
    store.WriteString(key, where.CountName(), std::to_string(stored));
    for (int i = 0; i < stored; ++i)
        store.WriteString(key, where.ItemName(i), entries_[i].toStdString());
    for (int i = stored; i < maxHistory_; ++i)
        store.DeleteValue(key, where.ItemName(i));
}

void MruHistory::Move(int from, int to) {
    if (from != to)
        entries_.move(from, to);
}

} // namespace kolmaro
