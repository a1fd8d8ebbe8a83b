#pragma once
#include <optional>
#include <string_view>

namespace kolmaro {

// The value of `text` read as decimal number text (leading spaces, optional sign, digits with an
// optional "." part and an optional exponent, nothing after; the point is always "."), or nullopt
// when the text is not one. Magnitudes beyond double read as infinity, tiny ones as zero.
std::optional<double> ReadDecimalNumberText(std::string_view text);

} // namespace kolmaro
