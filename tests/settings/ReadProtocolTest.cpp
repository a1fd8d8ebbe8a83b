// The Protocol setting and the words --protocol takes.
#include <gtest/gtest.h>

#include "settings/KeyValueStore.h"
#include "settings/ReadProtocol.h"

namespace kolmaro {
namespace {

TEST(ReadProtocol, WordsAndTheStoredSettingWithTheCommandLineWinning) {
    const struct {
        const char* word;
        std::optional<ReadProtocol> protocol;
    } words[] = {{"auto", ReadProtocol::Auto}, {"LDAP", ReadProtocol::Ldap},
                 {"Samr", ReadProtocol::Samr}, {"", std::nullopt},
                 {"ldaps", std::nullopt},      {" samr", std::nullopt}};
    for (const auto& w : words)
        EXPECT_EQ(ParseReadProtocol(w.word), w.protocol) << w.word;

    MemoryKeyValueStore store;
    EXPECT_EQ(StoredReadProtocol(nullptr, std::nullopt), ReadProtocol::Auto);
    EXPECT_EQ(StoredReadProtocol(&store, std::nullopt), ReadProtocol::Auto);
    store.WriteString(kReadProtocolKey, kReadProtocolValue, "samr");
    EXPECT_EQ(StoredReadProtocol(&store, std::nullopt), ReadProtocol::Samr);
    EXPECT_EQ(StoredReadProtocol(&store, ReadProtocol::Ldap), ReadProtocol::Ldap);
    store.WriteString(kReadProtocolKey, kReadProtocolValue, "fast");
    EXPECT_EQ(StoredReadProtocol(&store, std::nullopt), ReadProtocol::Auto);
}

} // namespace
} // namespace kolmaro
