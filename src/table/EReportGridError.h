#pragma once
#include <stdexcept>
#include <string>

namespace kolmaro {

// The error of the report table and of the writers that save it; carries the message shown to
// the user.
class EReportGridError : public std::runtime_error {
public:
    explicit EReportGridError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace kolmaro
