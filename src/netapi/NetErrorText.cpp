#include "netapi/NetErrorText.h"

#include <cstring>
// netapi.h needs the fixed-width types first.
#include <stdint.h>

#include <netapi.h>

namespace kolmaro {

std::string NetErrorText(std::int32_t status) {
    char* raw = libnetapi_errstr(static_cast<NET_API_STATUS>(status));
    if (raw == nullptr)
        return {};
    std::string text(raw);
    NetApiBufferFree(raw);
    // Samba invents "DOS code 0x…" for codes it has no message for; that is no text.
    if (text.rfind("DOS code 0x", 0) == 0 || text.rfind("NT code 0x", 0) == 0)
        return {};
    return text;
}

std::string NetErrorMessage(std::int32_t code) {
    const std::string text = NetErrorText(code);
    std::string message = "Error " + std::to_string(code);
    if (!text.empty())
        message += " : " + text;
    return message;
}

} // namespace kolmaro
