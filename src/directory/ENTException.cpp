#include "directory/ENTException.h"

#include "netapi/NetErrorText.h"

namespace kolmaro {

ENTException::ENTException(std::int32_t code)
    : std::runtime_error(NetErrorMessage(code)), ErrorCode(code) {}

} // namespace kolmaro
