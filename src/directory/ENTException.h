#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "netapi/NetErrorText.h"

namespace kolmaro {

// A failed directory call. Carries the platform's status code; the message is built once, from
// the code and the platform's text for it.
class ENTException : public std::runtime_error {
public:
    explicit ENTException(std::int32_t code);

    std::int32_t ErrorCode;
    int HelpContext = 0;
};

} // namespace kolmaro
