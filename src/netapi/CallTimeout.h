#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace kolmaro {

class KeyValueStore;

// The deadline of each directory call: how long the program waits for a server that does not
// answer. Kept in the current user's store ("Software\Kolmaro", value "CallTimeout", whole
// seconds); `--timeout SECONDS` on the command line overrides it for one run.
inline constexpr const char* kCallTimeoutKey = "Software\\Kolmaro";
inline constexpr const char* kCallTimeoutValue = "CallTimeout";
inline constexpr int kMaxCallTimeoutSeconds = 86400;

// Seconds from text: a whole number from 1 to kMaxCallTimeoutSeconds, else nothing.
std::optional<int> ParseTimeoutSeconds(const std::string& text);

// The stored deadline, or the default when none (or no valid one) is stored; `given` (from the
// command line) wins over both.
std::chrono::seconds CallTimeout(KeyValueStore* store, std::optional<int> given);

} // namespace kolmaro
