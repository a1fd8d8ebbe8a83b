#pragma once
#include <cstdint>
#include <string>

namespace kolmaro {

// The platform's text for a status code, exactly as the message source gives it, or empty text
// when it has none. Never fails. Every directory backend uses this one source, so the sample
// directory shows the texts a real server would.
std::string NetErrorText(std::int32_t status);

} // namespace kolmaro
