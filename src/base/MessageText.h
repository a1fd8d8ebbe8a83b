#pragma once
#include <exception>
#include <new>
#include <string>
#include <system_error>

namespace kolmaro {

// An error message as the program shows it, in its box or on standard error: the message, with a
// period added when its last character sorts after ".".
inline std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

// The message for running out of memory, wherever it happens; it ends in a period already.
inline constexpr char kNotEnoughMemory[] = "Not enough memory.";

// Whether `e` tells that the program ran out of memory: for an allocation, or for the stack of a
// thread it starts.
inline bool RanOutOfMemory(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return true;
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    return system != nullptr && system->code() == std::errc::resource_unavailable_try_again;
}

} // namespace kolmaro
