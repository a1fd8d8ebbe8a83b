#include "table/DecimalNumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

using namespace kolmaro;

namespace {

struct NumberCase {
    std::string text;
    std::optional<double> value;
};

TEST(ReadDecimalNumberText, FollowsTheGrammar) {
    const double inf = std::numeric_limits<double>::infinity();
    const NumberCase cases[] = {
        {"0", 0},
        {"5", 5},
        {"-5", -5},
        {"+5", 5},
        {"   5", 5},
        {"007", 7},
        {"5.", 5},
        {".5", 0.5},
        {"-.25", -0.25},
        {"12.375", 12.375},
        {".", 0},
        {"-.", 0},
        {"1e3", 1000},
        {"1E3", 1000},
        {"1e+3", 1000},
        {"2.5e-1", 0.25},
        {".e2", 0},
        {"e5", 0}, // no digits are needed before the exponent
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"0." + std::string(400, '0') + "1e401", 1},
        {"1" + std::string(1000, '0') + "e-1000", 1},
        {"1e999999", inf},
        {"-1e999999", -inf},
        {"1e99999999999999999999999999", inf},
        {"1" + std::string(400, '0'), inf},
        {"1e-999999", 0},
        {"1e-99999999999999999999999999", 0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        // Not numbers.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"  -", std::nullopt},
        {"5 ", std::nullopt},
        {"\t5", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"1,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1 000", std::nullopt},
        {"E", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1e5.5", std::nullopt},
        {"1e5e5", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"5-3", std::nullopt},
        {std::string("5\0", 2), std::nullopt},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(ReadDecimalNumberText(c.text), c.value) << "[" << c.text << "]";
}

} // namespace
