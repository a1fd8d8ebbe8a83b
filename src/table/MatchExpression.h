#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// The Find command's match-expression language: terms with wildcards ("*", "?"), comparisons
// ("<", ">", each optionally followed by "="), negation ("!"), joined strictly from left to
// right by "&" (and) and ";" or "^" (or). Matching is case-sensitive; a case-insensitive search
// upper-cases both sides first.
//
// A comparison operand is taken whole however long it is: numbers and dates are read from all of
// it, while a comparison as text looks at no more than the first 255 characters of either side.

namespace kolmaro {

struct RegionalSettings;

// Whether `text` satisfies `expression`; every text is a valid expression.
bool MatchExpression(std::string_view expression, std::string_view text,
                     const RegionalSettings& settings);

// Whether `text` satisfies the single term `term` (its comparisons first, then its wildcards).
bool MatchTerm(std::string_view term, std::string_view text, const RegionalSettings& settings);

// The day number (days since 30 Dec 1899, as in DateTimeValue) of `text` read as three whole
// numbers in the locale's day, month and year order, or nullopt when it is not a valid date.
std::optional<std::int64_t> ParseDayMonthYear(std::string_view text,
                                              const RegionalSettings& settings);

} // namespace kolmaro
