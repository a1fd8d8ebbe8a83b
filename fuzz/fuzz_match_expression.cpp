// libFuzzer target for the match-expression language and the number text it reads. The first
// byte picks a locale; the rest is the expression, then a NUL, then the text under test. Only
// crashes, sanitizer reports and hangs count: there is no second opinion to compare with.
#include "locale/RegionalSettings.h"
#include "table/DecimalNumberText.h"
#include "table/MatchExpression.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

kolmaro::RegionalSettings SettingsFor(std::uint8_t choice) {
    kolmaro::RegionalSettings rs;
    switch (choice % 4) {
    case 1:
        rs.shortDateFormat = "dd.MM.yyyy";
        rs.dateSeparator = '.';
        break;
    case 2:
        rs.shortDateFormat = "yyyy-MM-dd";
        rs.dateSeparator = '-';
        break;
    case 3:
        rs.shortDateFormat = "yyyy";
        rs.dateSeparator = ' ';
        break;
    default:
        break;
    }
    return rs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const kolmaro::RegionalSettings rs = SettingsFor(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = input.find('\0');
    const std::string_view expression = input.substr(0, split);
    const std::string_view text =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    kolmaro::MatchExpression(expression, text, rs);
    kolmaro::MatchTerm(expression, text, rs);
    kolmaro::ReadDecimalNumberText(expression);
    kolmaro::ReadDecimalNumberText(text);
    kolmaro::ParseDayMonthYear(text, rs);
    return 0;
}
