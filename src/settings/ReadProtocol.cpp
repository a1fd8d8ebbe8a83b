#include "settings/ReadProtocol.h"

#include "base/AsciiCase.h"
#include "settings/KeyValueStore.h"

namespace kolmaro {

std::optional<ReadProtocol> ParseReadProtocol(const std::string& text) {
    const std::string word = AsciiLower(text);
    if (word == "auto")
        return ReadProtocol::Auto;
    if (word == "ldap")
        return ReadProtocol::Ldap;
    if (word == "samr")
        return ReadProtocol::Samr;
    return std::nullopt;
}

ReadProtocol StoredReadProtocol(KeyValueStore* store, std::optional<ReadProtocol> given) {
    if (given)
        return *given;
    if (store != nullptr) {
        try {
            if (const auto stored = store->ReadString(kReadProtocolKey, kReadProtocolValue))
                if (const auto protocol = ParseReadProtocol(*stored))
                    return *protocol;
        } catch (const EKeyValueStoreError&) {
            // An unreadable store keeps the default, as the call deadline does.
        }
    }
    return ReadProtocol::Auto;
}

} // namespace kolmaro
