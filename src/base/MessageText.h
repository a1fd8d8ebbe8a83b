#pragma once
#include <string>

namespace kolmaro {

// An error message as the program shows it, in its box or on standard error: the message, with a
// period added when its last character sorts after ".".
inline std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

} // namespace kolmaro
