#pragma once

namespace kolmaro {

inline constexpr const char* kProgramVersion = "1.1";

} // namespace kolmaro
