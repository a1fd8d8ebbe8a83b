#pragma once
#include <cstdint>
#include <string>

namespace kolmaro {

// The platform's text for a status code, exactly as the message source gives it, or empty text
// when it has none. Never fails. Every directory backend uses this one source, so the sample
// directory shows the texts a real server would.
std::string NetErrorText(std::int32_t status);

// "Error <code> : <text>" when the platform has a text for the code, else "Error <code>".
std::string NetErrorMessage(std::int32_t code);

} // namespace kolmaro
