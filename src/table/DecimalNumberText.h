#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kolmaro {

// The value of `text` read as decimal number text (leading spaces, optional sign, digits with an
// optional "." part and an optional exponent, nothing after; the point is always "."), or nullopt
// when the text is not one. Magnitudes beyond double read as infinity, tiny ones as zero.
std::optional<double> ReadDecimalNumberText(std::string_view text);

// Every tail of one text read as decimal number text, in time linear in the text for all tails
// together: Read(q) is ReadDecimalNumberText(text.substr(q)). The text must outlive this.
class DecimalNumberTails {
public:
    explicit DecimalNumberTails(std::string_view text);
    std::optional<double> Read(std::size_t from) const;

private:
    std::string_view text_;
    std::vector<std::size_t> nextNonSpace_; // the first position at or after i that is no blank
    std::vector<std::size_t> nextNonZero_;  // the first digit 1-9 at or after i
    std::vector<char> bodyValid_; // whether the text from i on is digits, point and exponent
    std::size_t exponentAt_ = std::string_view::npos; // the "E" of a final exponent
    std::int64_t exponent_ = 0;
    std::size_t point_ = std::string_view::npos; // the point of the longest valid body
    struct Cache {
        bool valid = false;
        std::size_t first = 0, point = 0;
        bool withExponent = false;
        double magnitude = 0;
    };
    mutable Cache cache_;
};

} // namespace kolmaro
