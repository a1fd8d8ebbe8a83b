#include "settings/KeyValueStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "support/ConfigHome.h"

using namespace kolmaro;

namespace {

const std::string kKey = "Software\\Kolmaro\\MRU";

} // namespace

TEST(IniKeyValueStore, LivesInTheUsersConfigurationDirectory) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const test::ConfigHome config(home.path());
    EXPECT_EQ(IniKeyValueStore::UserStorePath(),
              (home.path() + "/Kolmaro/Registry.ini").toStdString());
}

TEST(IniKeyValueStore, ValuesRoundTripThroughTheFileUnchanged) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const test::ConfigHome config(home.path());
    const std::string texts[] = {"Corp",        "",           "  spaced  ", "a,b; c=d", "@at",
                                 "back\\slash", "\"quoted\"", "Größe"};
    {
        const auto store = CurrentUserStore();
        for (std::size_t i = 0; i < std::size(texts); ++i)
            store->WriteString(kKey, "Domain_Item" + std::to_string(i), texts[i]);
        store->WriteString(kKey, "Domain_Count", "8");
    }
    // A new store reads the file from disk, as the next run does.
    IniKeyValueStore again(IniKeyValueStore::UserStorePath());
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(again.ReadString(kKey, "Domain_Item" + std::to_string(i)), texts[i]) << i;
    EXPECT_EQ(again.ReadString(kKey, "Domain_Count"), "8");
    EXPECT_EQ(again.ReadString(kKey, "Domain_Item8"), std::nullopt);
    EXPECT_EQ(again.ReadString("Software\\Other", "Domain_Count"), std::nullopt);

    // The keys of the path are the file's nested groups.
    QFile file(QString::fromStdString(again.FilePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("[Software]")) << content.constData();
    EXPECT_TRUE(content.contains("Kolmaro\\MRU\\Domain_Item0=Corp\n")) << content.constData();
}

TEST(IniKeyValueStore, DeletingRemovesTheValueAndAMissingOneIsNoError) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    IniKeyValueStore store((home.path() + "/Kolmaro/Registry.ini").toStdString());
    store.WriteString(kKey, "Domain_Item0", "a");
    store.WriteString(kKey, "Domain_Item1", "b");
    store.DeleteValue(kKey, "Domain_Item1");
    store.DeleteValue(kKey, "Domain_Item7");
    store.DeleteValue("No\\Such\\Key", "Domain_Item0");
    EXPECT_EQ(store.ReadString(kKey, "Domain_Item0"), "a");
    EXPECT_EQ(store.ReadString(kKey, "Domain_Item1"), std::nullopt);
}

TEST(IniKeyValueStore, AFileThatCannotBeWrittenThrowsNamingIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A file where the configuration directory should be stops root as well.
    QFile blocker(home.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const test::ConfigHome config(home.filePath("config"));
    const auto store = CurrentUserStore();
    const std::string path = IniKeyValueStore::UserStorePath();
    try {
        store->WriteString(kKey, "Domain_Count", "1");
        FAIL() << "the write did not fail";
    } catch (const EKeyValueStoreError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write the settings file \"" + path + "\"");
    }
    // Reading such a store finds nothing, which is no error.
    EXPECT_EQ(store->ReadString(kKey, "Domain_Count"), std::nullopt);
    // Nothing to delete means nothing to write.
    EXPECT_NO_THROW(store->DeleteValue(kKey, "Domain_Item0"));
}
