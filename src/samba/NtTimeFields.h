#pragma once
#include <cstdint>

namespace kolmaro {

// The user record's 32-bit time fields from the 64-bit times (100 ns since 1601) a server sends.
// The fields count seconds since 1970 unsigned, so they hold dates up to 2106-02-07; a time
// before 1970 becomes 0 and one beyond the field's range its largest value.
std::uint32_t NtTimeToSeconds(std::uint64_t nt);

// Last logon: the server's "never" becomes 0, the platform's "never logged on".
std::uint32_t LastLogonField(std::uint64_t nt);
// Last logoff: 0 stays "not known", the server's "never" becomes 0xFFFFFFFF.
std::uint32_t LastLogoffField(std::uint64_t nt);
// Account expiry: 0 and the server's "never" become 0xFFFFFFFF, the platform's "never expires".
std::uint32_t AccountExpiresField(std::uint64_t nt);

} // namespace kolmaro
