#include "table/DecimalNumberText.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace kolmaro {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exponents are only added to digit counts, so capping them this far out keeps every sum exact
// in 64 bits while still pushing any capped value far outside the range of double.
constexpr std::int64_t ExponentCap = std::int64_t{1} << 40;

// Decimal exponents of the leading digit beyond which a double is certainly infinite or zero;
// between them the conversion itself rounds correctly.
constexpr std::int64_t HighestOrder = 400;
constexpr std::int64_t LowestOrder = -400;

} // namespace

std::optional<double> ReadDecimalNumberText(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;

    const std::size_t intBegin = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    const std::string_view intDigits = text.substr(intBegin, i - intBegin);
    std::string_view fracDigits;
    if (i < n && text[i] == '.') {
        const std::size_t fracBegin = ++i;
        while (i < n && IsDigit(text[i]))
            ++i;
        fracDigits = text.substr(fracBegin, i - fracBegin);
    }
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == n || !IsDigit(text[i]))
            return std::nullopt;
        for (; i < n && IsDigit(text[i]); ++i)
            if (exponent < ExponentCap)
                exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    const double zero = negative ? -0.0 : 0.0;
    std::string digits;
    digits.reserve(intDigits.size() + fracDigits.size() + 24);
    digits.append(intDigits).append(fracDigits);
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return zero;
    digits.erase(0, firstNonZero);

    // value = digits * 10^scale, and its leading digit stands at 10^order.
    const std::int64_t scale = exponent - static_cast<std::int64_t>(fracDigits.size());
    const std::int64_t order = scale + static_cast<std::int64_t>(digits.size()) - 1;
    const double infinity = std::numeric_limits<double>::infinity();
    if (order > HighestOrder)
        return negative ? -infinity : infinity;
    if (order < LowestOrder)
        return zero;

    digits += 'e';
    digits += std::to_string(scale);
    double value = 0;
    // from_chars, unlike strtod, ignores the C locale's decimal point.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        value = order > 0 ? infinity : 0.0;
    else if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt; // cannot happen: the text was checked above
    return negative ? -value : value;
}

} // namespace kolmaro
