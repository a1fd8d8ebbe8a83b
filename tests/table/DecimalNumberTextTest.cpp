#include "table/DecimalNumberText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

// Long mantissas read only a bounded number of digits; the value must still be the correctly
// rounded one, which the C library's strtod gives (the test locale's point is ".").
TEST(ReadDecimalNumberText, LongMantissasRoundLikeStrtod) {
    const std::string zeros(1000, '0');
    std::vector<std::string> texts = {
        "9007199254740993",                     // halfway between two doubles: to even
        "9007199254740993" + zeros + "1",       // a hair above halfway: up
        "9007199254740993" + zeros,             // exactly halfway, however written
        "9007199254740992" + zeros + "1e-1001", // just above a double
        "0." + zeros +
            "24703282292062327208828439643411068618252990130716238221279284125033775"
            "3635104375932649918180817996189898282347722858865463328355177969898199"
            "387398005390939063150356595155702263922908583924491051844359318028499365"
            "361525003193704576782492193656236698636584807570015857692699037063119282"
            "795585513329278343384093519780155312465972635795746227664652728272200563"
            "740064854999770965994704540208281662262378573934507363390079677619305775"
            "067401763246736009689513405355374585166611342237666786041621596804619144"
            "672918403005300575308490487653917113865916462395249126236538818796362393"
            "732804238910186723484976682350898633885879256283027559956575244555072551"
            "893136908362547791869486679949683240497058210285131854513962138377228261"
            "454376934125320985913276672363281255e" +
            std::to_string(1000 + 323), // the smallest subnormal's upper halfway point, and more
    };
    std::mt19937 random(3141);
    for (int i = 0; i < 200; ++i) {
        std::string t(std::uniform_int_distribution<std::size_t>(1, 1500)(random), '0');
        for (char& c : t)
            c = static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
        t.insert(std::uniform_int_distribution<std::size_t>(0, t.size())(random), ".");
        t += "e" + std::to_string(std::uniform_int_distribution<int>(-1800, 300)(random));
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const std::optional<double> read = ReadDecimalNumberText(t);
        ASSERT_TRUE(read.has_value()) << t;
        EXPECT_EQ(*read, std::strtod(t.c_str(), nullptr))
            << t.substr(0, 60) << "… (" << t.size() << " characters)";
    }
}

// Every tail of a text read at once must read as that tail on its own.
TEST(DecimalNumberTails, EveryTailReadsAsOnItsOwn) {
    std::vector<std::string> texts = {
        "",
        "12345",
        "  -12.5e+3",
        "1e5e5",
        "x 1.5",
        "+-5",
        "5.5.5",
        "1.2e-3",
        "e5",
        "E-",
        "00000.000",
        "--- ...eee+++",
        "12 34",
        " -.5E2",
        "1" + std::string(500, '0') + "." + std::string(500, '0') + "1e-800",
        std::string(2000, '9'),
        std::string(900, '0') + std::string(900, '3') + "E-1200",
    };
    std::mt19937 random(2718);
    const std::string alphabet = "0123456789.eE+- x";
    for (int i = 0; i < 2000; ++i) {
        std::string t(std::uniform_int_distribution<std::size_t>(0, 14)(random), ' ');
        for (char& c : t)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0,
                                                                    alphabet.size() - 1)(random)];
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const DecimalNumberTails tails(t);
        for (std::size_t q = t.size() + 1; q-- > 0;)
            ASSERT_EQ(tails.Read(q), ReadDecimalNumberText(std::string_view(t).substr(q)))
                << "[" << t.substr(0, 40) << "] from " << q;
    }
}

} // namespace
