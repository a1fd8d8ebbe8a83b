#include "ENTException.h"

#include "platform/NetErrorText.h"

namespace kolmaro {

std::string NetErrorMessage(std::int32_t code) {
    const std::string text = NetErrorText(code);
    std::string message = "Error " + std::to_string(code);
    if (!text.empty())
        message += " : " + text;
    return message;
}

ENTException::ENTException(std::int32_t code)
    : std::runtime_error(NetErrorMessage(code)), ErrorCode(code) {}

} // namespace kolmaro
