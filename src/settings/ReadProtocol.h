#pragma once
#include <optional>
#include <string>

namespace kolmaro {

class KeyValueStore;

// How a report on a domain reads its members' records: over LDAP where the controller answers it
// with the logon in use and SAMR otherwise (Auto), or always the one way. Kept in the current
// user's store ("Software\Kolmaro", value "Protocol": auto, ldap or samr); `--protocol` on the
// command line overrides it for one run.
enum class ReadProtocol { Auto, Ldap, Samr };

inline constexpr const char* kReadProtocolKey = "Software\\Kolmaro";
inline constexpr const char* kReadProtocolValue = "Protocol";

// The protocol a word names ("auto", "ldap" or "samr", in any case), else nothing.
std::optional<ReadProtocol> ParseReadProtocol(const std::string& text);

// The stored protocol, or Auto when none (or no valid one) is stored; `given` wins over both.
ReadProtocol StoredReadProtocol(KeyValueStore* store, std::optional<ReadProtocol> given);

} // namespace kolmaro
