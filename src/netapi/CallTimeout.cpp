#include "netapi/CallTimeout.h"

#include <charconv>

#include "netapi/DirectoryThread.h"
#include "settings/KeyValueStore.h"

namespace kolmaro {

std::optional<int> ParseTimeoutSeconds(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 1 ||
        value > kMaxCallTimeoutSeconds)
        return std::nullopt;
    return value;
}

std::chrono::seconds CallTimeout(KeyValueStore* store, std::optional<int> given) {
    if (given)
        return std::chrono::seconds(*given);
    if (store != nullptr) {
        try {
            if (const auto stored = store->ReadString(kCallTimeoutKey, kCallTimeoutValue))
                if (const auto seconds = ParseTimeoutSeconds(*stored))
                    return std::chrono::seconds(*seconds);
        } catch (const EKeyValueStoreError&) {
            // An unreadable store keeps the default; the window says so where it reads history.
        }
    }
    return DirectoryThread::kDefaultTimeout;
}

} // namespace kolmaro
