#include "table/DecimalNumberText.h"

#include <algorithm>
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
bool IsNonZeroDigit(char c) {
    return c >= '1' && c <= '9';
}

// Exponents are only added to digit counts, so capping them this far out keeps every sum exact
// in 64 bits while still pushing any capped value far outside the range of double.
constexpr std::int64_t ExponentCap = std::int64_t{1} << 40;

// Decimal exponents of the leading digit beyond which a double is certainly infinite or zero;
// between them the conversion itself rounds correctly.
constexpr std::int64_t HighestOrder = 400;
constexpr std::int64_t LowestOrder = -400;

// Correct rounding to double never needs more than 768 significant digits, provided a nonzero
// digit beyond them is remembered; a "1" after the kept digits does that.
constexpr std::size_t KeptDigits = 800;

double Infinity(bool negative) {
    const double infinity = std::numeric_limits<double>::infinity();
    return negative ? -infinity : infinity;
}

// The value of a mantissa of digits with at most one "." in it (at `point`, or npos), whose first
// significant digit is at `first` and stands at 10^order. `moreNonZero(p)` tells whether a
// nonzero digit follows at or after mantissa position p. At most KeptDigits digits are read.
template <typename MoreNonZero>
double SignificantValue(std::string_view mantissa, std::size_t first, std::int64_t order,
                        bool negative, MoreNonZero moreNonZero) {
    if (order > HighestOrder)
        return Infinity(negative);
    if (order < LowestOrder)
        return negative ? -0.0 : 0.0;
    std::string digits;
    digits.reserve(KeptDigits + 24);
    std::size_t p = first;
    for (; p < mantissa.size() && digits.size() < KeptDigits; ++p)
        if (mantissa[p] != '.')
            digits += mantissa[p];
    if (p < mantissa.size() && moreNonZero(p))
        digits += '1';
    digits += 'e';
    digits += std::to_string(order - static_cast<std::int64_t>(digits.size() - 2));
    double value = 0;
    // from_chars, unlike strtod, ignores the C locale's decimal point.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc() || end != digits.data() + digits.size())
        value = 0; // cannot happen: only digits and an exponent were written
    return negative ? -value : value;
}

// The capped value of an exponent's digits.
std::int64_t ExponentValue(std::string_view digits) {
    std::int64_t exponent = 0;
    for (const char c : digits)
        if (exponent < ExponentCap)
            exponent = exponent * 10 + (c - '0');
    return exponent;
}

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

    const std::size_t mantissaBegin = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    std::size_t point = std::string_view::npos;
    if (i < n && text[i] == '.') {
        point = i - mantissaBegin;
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i;
    }
    const std::string_view mantissa = text.substr(mantissaBegin, i - mantissaBegin);
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        const std::size_t digitsBegin = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        if (i == digitsBegin)
            return std::nullopt;
        exponent = ExponentValue(text.substr(digitsBegin, i - digitsBegin));
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return negative ? -0.0 : 0.0;
    const std::size_t integerDigits = point == std::string_view::npos ? mantissa.size() : point;
    const std::int64_t order = static_cast<std::int64_t>(integerDigits) -
                               static_cast<std::int64_t>(first) - (first < integerDigits ? 1 : 0) +
                               exponent;
    return SignificantValue(mantissa, first, order, negative, [&](std::size_t p) {
        return mantissa.find_first_of("123456789", p) != std::string_view::npos;
    });
}

// ---- every tail of one text ----------------------------------------------------------------

DecimalNumberTails::DecimalNumberTails(std::string_view text)
    : text_(text), nextNonSpace_(text.size() + 1), nextNonZero_(text.size() + 1),
      bodyValid_(text.size() + 1, 0) {
    const std::size_t n = text.size();
    nextNonSpace_[n] = nextNonZero_[n] = n;
    for (std::size_t i = n; i-- > 0;) {
        nextNonSpace_[i] = text[i] == ' ' ? nextNonSpace_[i + 1] : i;
        nextNonZero_[i] = IsNonZeroDigit(text[i]) ? i : nextNonZero_[i + 1];
    }

    // The exponent, when the text ends in one: "E" or "e", an optional sign, digits.
    std::size_t d = n;
    while (d > 0 && IsDigit(text[d - 1]))
        --d;
    if (d < n) {
        std::size_t e = d;
        if (e > 0 && (text[e - 1] == '+' || text[e - 1] == '-'))
            --e;
        if (e > 0 && (text[e - 1] == 'E' || text[e - 1] == 'e')) {
            exponentAt_ = e - 1;
            exponent_ = ExponentValue(text.substr(d));
            if (e < d && text[e] == '-')
                exponent_ = -exponent_;
        }
    }

    // Which tails are a valid number body (digits, an optional "." part, an optional exponent,
    // up to the end), found by running the body's grammar backwards from the end.
    enum State { Start, Digits, Sign, AfterExponent, MantissaDigits, Point, Dead };
    State state = Start;
    for (std::size_t i = n; i-- > 0;) {
        const char c = text[i];
        const bool digit = IsDigit(c);
        const bool exponentMark = c == 'E' || c == 'e';
        switch (state) {
        case Start:
            state = digit ? Digits : c == '.' ? Point : Dead;
            break;
        case Digits: // the exponent's digits, or the fraction's, or the integer part's
            state = digit                  ? Digits
                    : c == '.'             ? Point
                    : exponentMark         ? AfterExponent
                    : c == '+' || c == '-' ? Sign
                                           : Dead;
            break;
        case Sign:
            state = exponentMark ? AfterExponent : Dead;
            break;
        case AfterExponent:
        case MantissaDigits:
            state = digit ? MantissaDigits : c == '.' ? Point : Dead;
            break;
        case Point:
            state = digit ? Point : Dead;
            break;
        case Dead:
            break;
        }
        if (state == Dead)
            break;
        bodyValid_[i] = state != Sign;
        // The last "." in front of the exponent (or of the end) is the mantissa's point.
        if (c == '.' && state == Point && point_ == std::string_view::npos)
            point_ = i;
    }
}

std::optional<double> DecimalNumberTails::Read(std::size_t from) const {
    const std::size_t n = text_.size();
    std::size_t b = nextNonSpace_[std::min(from, n)];
    bool negative = false;
    if (b < n && (text_[b] == '+' || text_[b] == '-')) {
        negative = text_[b] == '-';
        ++b;
    }
    if (b == n || !bodyValid_[b])
        return std::nullopt;

    // A body that starts inside the exponent is digits only.
    const bool withExponent = exponentAt_ != std::string_view::npos && b <= exponentAt_;
    const std::size_t end = withExponent ? exponentAt_ : n;
    const std::size_t point = point_ != std::string_view::npos && point_ >= b && point_ < end
                                  ? point_
                                  : std::string_view::npos;
    const std::size_t first = nextNonZero_[b];
    if (first >= end)
        return negative ? -0.0 : 0.0;
    const std::int64_t exponent = withExponent ? exponent_ : 0;
    const std::size_t integerEnd = point == std::string_view::npos ? end : point;
    const std::int64_t order = first < integerEnd
                                   ? static_cast<std::int64_t>(integerEnd - first) - 1 + exponent
                                   : -static_cast<std::int64_t>(first - point) + exponent;

    // Tails that share their first significant digit share their magnitude.
    if (cache_.valid && cache_.first == first && cache_.point == point &&
        cache_.withExponent == withExponent)
        return negative ? -cache_.magnitude : cache_.magnitude;
    const std::string_view mantissa = text_.substr(0, end);
    const double magnitude = SignificantValue(mantissa, first, order, false,
                                              [&](std::size_t p) { return nextNonZero_[p] < end; });
    cache_ = Cache{true, first, point, withExponent, magnitude};
    return negative ? -magnitude : magnitude;
}

} // namespace kolmaro
