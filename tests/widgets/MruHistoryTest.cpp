#include "widgets/MruHistory.h"
#include "settings/KeyValueStore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kolmaro;

namespace {

const MruLocation kDomain{"Software\\Kolmaro", "MRU", "Domain"};
const std::string kKey = "Software\\Kolmaro\\MRU";

using Values = std::map<std::string, std::string>;

// The stored form of a list: Domain_Count and Domain_Item0, _Item1, ...
Values StoredList(const QStringList& entries) {
    Values v{{"Domain_Count", std::to_string(entries.size())}};
    for (qsizetype i = 0; i < entries.size(); ++i)
        v["Domain_Item" + std::to_string(i)] = entries[i].toStdString();
    return v;
}

void Put(MemoryKeyValueStore& store, const Values& values) {
    for (const auto& [name, value] : values)
        store.WriteString(kKey, name, value);
}

MruHistory HistoryOf(const QStringList& entries) {
    MruHistory h;
    for (qsizetype i = entries.size(); i-- > 0;)
        h.Record(entries[i]);
    return h;
}

QStringList Names(const char* stem, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QString::fromLatin1(stem) + QString::number(i));
    return names;
}

} // namespace

TEST(MruHistoryRules, EntriesAreEqualWithTheSameLengthAndLettersCaseAside) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Corp", "CORP", true},   {"Corp", "Corp ", false}, {"corp", "corpx", false},
        {"Ärger", "äRGER", true}, {"Corp", "Crop", false},  {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameEntry(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " / " << c.b;
}

TEST(MruHistoryRules, CompletionIsTheFirstEntryInListOrderBeginningWithThePrefix) {
    const QStringList entries{"alpha", "alps", "Beta"};
    struct Case {
        const char* prefix;
        int index;
    };
    const Case cases[] = {{"a", 0}, {"al", 0}, {"alp", 0},     {"alps", 1}, {"ALPS", 1},
                          {"b", 2}, {"", -1},  {"alphab", -1}, {"x", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FirstCompletion(entries, QString::fromLatin1(c.prefix)), c.index) << c.prefix;
}

TEST(MruHistoryRules, RecordingPutsTheTextFirstAndAnEqualEntryKeepsItsSpelling) {
    struct Case {
        QStringList before;
        const char* text;
        QStringList after;
    };
    const Case cases[] = {
        {{}, "Corp", {"Corp"}},
        {{"alpha", "Corp"}, "CORP", {"Corp", "alpha"}},
        {{"a", "b", "c"}, "c", {"c", "a", "b"}},
        {{"a", "b"}, "a", {"a", "b"}},
        {{"a", "b"}, "", {"a", "b"}},
    };
    for (const Case& c : cases) {
        MruHistory h = HistoryOf(c.before);
        EXPECT_EQ(h.Record(QString::fromLatin1(c.text)), *c.text != '\0');
        EXPECT_EQ(h.Entries(), c.after) << c.text;
    }
}

TEST(MruHistoryRules, RemovingTakesOutTheEqualEntryOnly) {
    MruHistory h = HistoryOf({"alpha", "Beta", "gamma"});
    EXPECT_TRUE(h.Remove("BETA"));
    EXPECT_EQ(h.Entries(), (QStringList{"alpha", "gamma"}));
    EXPECT_FALSE(h.Remove("alp"));
    EXPECT_EQ(h.Entries(), (QStringList{"alpha", "gamma"}));
}

TEST(MruHistoryRules, StoredCountIsADecimalIntegerOrZero) {
    struct Case {
        const char* text;
        int count;
    };
    const Case cases[] = {{"0", 0},   {"7", 7},    {"25", 25},        {"+3", 3},
                          {"-2", -2}, {"", 0},     {"abc", 0},        {"3x", 0},
                          {"3 ", 0},  {"0x10", 0}, {"99999999999", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(StoredCount(c.text), c.count) << '"' << c.text << '"';
}

TEST(MruHistoryStore, ReadingTakesTheCountedNonEmptyEntries) {
    struct Case {
        const char* name;
        Values stored;
        QStringList before;
        bool ordered;
        QStringList after;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, true, {}},
        {"two entries", StoredList({"x", "y"}), {}, true, {"x", "y"}},
        {"count not a number", {{"Domain_Count", "two"}, {"Domain_Item0", "x"}}, {}, true, {}},
        {"count missing", {{"Domain_Item0", "x"}}, {}, true, {}},
        {"count below the items",
         {{"Domain_Count", "1"}, {"Domain_Item0", "x"}, {"Domain_Item1", "y"}},
         {},
         true,
         {"x"}},
        {"missing and empty items are skipped",
         {{"Domain_Count", "4"},
          {"Domain_Item0", "x"},
          {"Domain_Item2", ""},
          {"Domain_Item3", "z"}},
         {},
         true,
         {"x", "z"}},
        {"a leading gap", {{"Domain_Count", "2"}, {"Domain_Item1", "y"}}, {}, true, {"y"}},
        {"stored duplicate, ordered", StoredList({"a", "b", "A"}), {}, true, {"b", "a"}},
        {"stored duplicate, not ordered", StoredList({"a", "b", "A"}), {}, false, {"a", "b"}},
        {"list not empty, ordered", StoredList({"x", "Y"}), {"y", "w"}, true, {"x", "y", "w"}},
        {"list not empty, not ordered", StoredList({"x", "Y"}), {"y", "w"}, false, {"y", "w", "x"}},
    };
    for (const Case& c : cases) {
        MemoryKeyValueStore store;
        Put(store, c.stored);
        MruHistory h = HistoryOf(c.before);
        h.Read(store, kDomain, c.ordered);
        EXPECT_EQ(h.Entries(), c.after) << c.name;
    }
}

TEST(MruHistoryStore, WritingStoresTheCountAndEntriesAndDeletesStaleItemsBelowTheMaximum) {
    MemoryKeyValueStore store;
    // A longer list from an earlier run, and a value beyond the maximum no store ever touches.
    Put(store, StoredList({"a", "b", "c", "d"}));
    store.WriteString(kKey, "Domain_Item30", "old");
    HistoryOf({"Corp", "a"}).Write(store, kDomain);
    Values expected = StoredList({"Corp", "a"});
    expected["Domain_Item30"] = "old";
    EXPECT_EQ(store.Values(kKey), expected);
}

TEST(MruHistoryStore, OnlyTheMostRecentMaxHistoryEntriesAreStoredAndSurviveARestart) {
    MemoryKeyValueStore store;
    const QStringList old = Names("name", 25);
    Put(store, StoredList(old));
    MruHistory h;
    h.Read(store, kDomain, true);
    ASSERT_EQ(h.Entries(), old);
    h.Record("new");
    EXPECT_EQ(h.Count(), 26);
    h.Write(store, kDomain);
    QStringList kept = old.mid(0, 24);
    kept.prepend("new");
    EXPECT_EQ(store.Values(kKey), StoredList(kept));

    MruHistory restarted;
    restarted.Read(store, kDomain, true);
    EXPECT_EQ(restarted.Entries(), kept);
}

TEST(MruHistoryStore, ASmallerMaximumStoresFewerAndDeletesUpToItself) {
    MemoryKeyValueStore store;
    Put(store, StoredList({"a", "b", "c", "d"}));
    MruHistory h = HistoryOf({"x", "y", "z"});
    h.SetMaxHistory(2);
    h.Write(store, kDomain);
    // Item2 and Item3 lie past the maximum, so they stay.
    EXPECT_EQ(store.Values(kKey), (Values{{"Domain_Count", "2"},
                                          {"Domain_Item0", "x"},
                                          {"Domain_Item1", "y"},
                                          {"Domain_Item2", "c"},
                                          {"Domain_Item3", "d"}}));
}

TEST(MruHistoryStore, AStoreThatCannotBeWrittenThrowsAndTheListStays) {
    MemoryKeyValueStore store;
    store.SetWritable(false);
    const MruHistory h = HistoryOf({"Corp"});
    EXPECT_THROW(h.Write(store, kDomain), EKeyValueStoreError);
    EXPECT_EQ(h.Entries(), QStringList{"Corp"});
    EXPECT_TRUE(store.Values(kKey).empty());
}
