#include "table/MatchExpression.h"

#include "base/AsciiCase.h"
#include "base/CalendarDays.h"
#include "base/Utf8Text.h"
#include "locale/RegionalSettings.h"
#include "table/DecimalNumberText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kolmaro {
namespace {

// The language dates from fixed 255-character strings; a comparison as text still stops there.
constexpr std::size_t TextCompareLength = 255;

bool IsOperator(char c) {
    return c == '&' || c == ';' || c == '^';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optionally signed run of digits after optional leading spaces, nothing after. Values beyond
// int do not read: day and month cannot be that large, and this keeps day numbers in 64 bits.
std::optional<int> ReadWholeNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i]))
            return std::nullopt;
        value = std::min(value * 10 + (s[i] - '0'), limit + 1);
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

constexpr std::int64_t DayNumberOf1970 = kUnixEpochDay;

// The 1-based position of `letter` in the date format, 0 when absent. Windows and Qt formats
// write the month as "M", so the letters are found in either case; otherwise the month would
// always be read first and day-first locales would get wrong dates.
std::size_t FormatPosition(std::string_view format, char letter) {
    for (std::size_t i = 0; i < format.size(); ++i)
        if (format[i] == letter || format[i] == AsciiUpper(letter))
            return i + 1;
    return 0;
}

// One text compared with an operand, with its readings made at most once.
class Reading {
public:
    Reading(std::string_view text, const RegionalSettings& settings)
        : text_(text), settings_(settings) {}

    std::string_view Text() const { return text_; }

    const std::optional<double>& Number() {
        if (!number_)
            number_ = ReadDecimalNumberText(text_);
        return *number_;
    }

    const std::optional<std::int64_t>& Date() {
        if (!date_)
            date_ = ParseDayMonthYear(text_, settings_);
        return *date_;
    }

private:
    std::string_view text_;
    const RegionalSettings& settings_;
    std::optional<std::optional<double>> number_;
    std::optional<std::optional<std::int64_t>> date_;
};

template <typename T> int Order(const T& a, const T& b) {
    return (a > b) - (a < b);
}

// Unsigned byte order: char_traits<char> compares as unsigned char.
int CompareAsText(std::string_view a, std::string_view b) {
    const int c = a.substr(0, TextCompareLength).compare(b.substr(0, TextCompareLength));
    return (c > 0) - (c < 0);
}

// The three whole numbers of a date, read into the fields in the locale's order.
std::optional<std::int64_t> DayNumberOfParts(const std::array<std::optional<int>, 3>& parts,
                                             const RegionalSettings& settings);

// The readings of every tail of one text, each in constant time on average, so that trying all
// tails of a long cell stays linear in its length: a tail is neither copied nor read again from
// its start.
class TailReadings {
public:
    TailReadings(std::string_view text, const RegionalSettings& settings)
        : text_(text), settings_(settings) {}

    std::string_view Text(std::size_t q) const { return text_.substr(q); }

    std::optional<double> Number(std::size_t q) {
        if (!numbers_)
            numbers_.emplace(text_);
        return numbers_->Read(q);
    }

    std::optional<std::int64_t> Date(std::size_t q) {
        if (nextSeparator_.empty())
            PrepareDates();
        const std::size_t n = text_.size();
        const std::size_t first = nextSeparator_[q];
        if (first == n)
            return std::nullopt;
        const std::size_t second = nextSeparator_[first + 1];
        if (second == n)
            return std::nullopt;
        // The second and third parts are the same for every tail up to the first separator.
        if (first != laterPartsOf_) {
            laterPartsOf_ = first;
            laterParts_[0] = ReadWholeNumber(text_.substr(first + 1, second - first - 1));
            laterParts_[1] =
                laterParts_[0] ? ReadWholeNumber(text_.substr(second + 1)) : std::nullopt;
        }
        if (!laterParts_[0] || !laterParts_[1])
            return std::nullopt;
        const std::optional<int> part = FirstPart(q, first);
        if (!part)
            return std::nullopt;
        return DayNumberOfParts({part, laterParts_[0], laterParts_[1]}, settings_);
    }

private:
    void PrepareDates() {
        const std::size_t n = text_.size();
        nextSeparator_.assign(n + 2, n);
        nextNonSpace_.assign(n + 1, n);
        nextNonDigit_.assign(n + 1, n);
        nextNonZero_.assign(n + 1, n);
        for (std::size_t i = n; i-- > 0;) {
            const char c = text_[i];
            nextSeparator_[i] = c == settings_.dateSeparator ? i : nextSeparator_[i + 1];
            nextNonSpace_[i] = c == ' ' ? nextNonSpace_[i + 1] : i;
            nextNonDigit_[i] = IsDigit(c) ? nextNonDigit_[i + 1] : i;
            nextNonZero_[i] = c >= '1' && c <= '9' ? i : nextNonZero_[i + 1];
        }
    }

    // ReadWholeNumber of the text from q up to `end`, without reading its digits one by one.
    std::optional<int> FirstPart(std::size_t q, std::size_t end) const {
        std::size_t i = std::min(nextNonSpace_[q], end);
        std::string kept;
        if (i < end && (text_[i] == '+' || text_[i] == '-'))
            kept += text_[i++];
        if (i == end || nextNonDigit_[i] < end)
            return std::nullopt;
        const std::size_t significant = std::min(nextNonZero_[i], end);
        if (end - significant > 10) // more digits than any int has
            return std::nullopt;
        kept.append(significant == end ? std::string_view("0")
                                       : text_.substr(significant, end - significant));
        return ReadWholeNumber(kept);
    }

    std::string_view text_;
    const RegionalSettings& settings_;
    std::optional<DecimalNumberTails> numbers_;
    std::vector<std::size_t> nextSeparator_, nextNonSpace_, nextNonDigit_, nextNonZero_;
    std::size_t laterPartsOf_ = std::string_view::npos;
    std::array<std::optional<int>, 2> laterParts_;
};

// The tail from q compared with an operand: as numbers, else as dates, else as text.
int Compare(TailReadings& tails, std::size_t q, Reading& operand) {
    if (operand.Number())
        if (const std::optional<double> number = tails.Number(q))
            return Order(*number, *operand.Number());
    if (operand.Date())
        if (const std::optional<std::int64_t> date = tails.Date(q))
            return Order(*date, *operand.Date());
    return CompareAsText(tails.Text(q), operand.Text());
}

// The first comparison mark of one kind in a term, with its operand.
struct Mark {
    bool present = false;
    bool orEqual = false;
    std::string_view operand;
};

Mark FindMark(std::string_view term, char mark) {
    std::size_t i = term.find(mark);
    if (i == std::string_view::npos)
        return {};
    ++i;
    const bool orEqual = i < term.size() && term[i] == '=';
    if (orEqual)
        ++i;
    while (i < term.size() && term[i] == ' ')
        ++i;
    const std::size_t end = std::min(term.find_first_of(" &|", i), term.size());
    return {true, orEqual, term.substr(i, end - i)};
}

// The length of the UTF-8 character at `at`: a well-formed sequence is one character, and so is
// each byte that starts none (texts from outside need not be valid UTF-8).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const Utf8Character character = ReadUtf8Character(text, at);
    return character.WellFormed() ? character.length : 1;
}

// Evaluates a "*" by trying every tail of the text against the rest of the term, which is a
// term of its own (comparisons included). Tried literally that is exponential in the number of
// "*" and deep in recursion, so the rests are evaluated last to first, each against every tail
// of the text, keeping per rest only whether some tail from each position on matches.
class TermMatcher {
public:
    TermMatcher(std::string_view term, std::string_view text, const RegionalSettings& settings)
        : term_(term), text_(text), settings_(settings) {
        // "*" tries the tails that start at a character, and "?" takes one character.
        for (std::size_t q = 0; q < text_.size();) {
            const std::size_t length = CharacterLength(text_, q);
            characterLength_[q] = static_cast<char>(length);
            q += length;
        }
        for (std::size_t p = 0; p < term_.size();) {
            if (term_[p] != '*') {
                ++p;
                continue;
            }
            while (p < term_.size() && term_[p] == '*')
                ++p;
            restStarts_.push_back(p);
        }
    }

    bool Match() {
        const std::size_t n = text_.size();
        // laterTails[q]: the rest after the current rest's "*" matches some tail from q on.
        std::vector<char> laterTails(n + 2, 0);
        std::vector<char> tails(n + 2, 0);
        TailReadings suffixes(text_, settings_);

        for (std::size_t r = restStarts_.size(); r-- > 1;) {
            Rest rest(term_, restStarts_[r], settings_);
            tails[n + 1] = 0;
            for (std::size_t q = n + 1; q-- > 0;)
                tails[q] = static_cast<char>(
                    (StartsCharacter(q) && Evaluate(rest, suffixes, q, laterTails)) ||
                    tails[q + 1]);
            std::swap(tails, laterTails);
        }
        Rest whole(term_, 0, settings_);
        return Evaluate(whole, suffixes, 0, laterTails);
    }

private:
    // A term from some position to its end, as evaluated against one tail of the text.
    struct Rest {
        Rest(std::string_view term, std::size_t from, const RegionalSettings& settings)
            : begin(from), star(std::min(term.find('*', from), term.size())),
              greater(FindMark(term.substr(from), '>')), less(FindMark(term.substr(from), '<')),
              greaterOperand(greater.operand, settings), lessOperand(less.operand, settings) {}
        std::size_t begin;
        std::size_t star; // end of the walk: the next "*", or the end of the term
        Mark greater, less;
        Reading greaterOperand, lessOperand;
    };

    bool Evaluate(Rest& rest, TailReadings& suffixes, std::size_t q,
                  const std::vector<char>& laterTails) {
        if (rest.greater.present) {
            const int c = Compare(suffixes, q, rest.greaterOperand);
            if (c > 0 || (rest.greater.orEqual && c == 0))
                return true;
        }
        if (rest.less.present) {
            const int c = Compare(suffixes, q, rest.lessOperand);
            if (c < 0 || (rest.less.orEqual && c == 0))
                return true;
        }

        const std::size_t n = text_.size();
        bool negate = false;
        for (std::size_t p = rest.begin; p < rest.star; ++p) {
            const char c = term_[p];
            if (c == '!') {
                negate = true;
            } else if (q == n) {
                return negate;
            } else if (c == '?') {
                q += characterLength_[q] != 0 ? static_cast<std::size_t>(characterLength_[q]) : 1;
            } else {
                if (text_[q] != c)
                    return negate;
                ++q;
            }
        }
        const bool matched = rest.star < term_.size() ? laterTails[q] != 0 : q == n;
        return matched != negate;
    }

    // Whether a character starts at q (the end of the text counts as one).
    bool StartsCharacter(std::size_t q) const {
        return q >= text_.size() || characterLength_[q] != 0;
    }

    std::string_view term_;
    std::string_view text_;
    const RegionalSettings& settings_;
    // At the start of each character its length in bytes, elsewhere 0.
    std::vector<char> characterLength_ = std::vector<char>(text_.size(), 0);
    std::vector<std::size_t> restStarts_{0}; // where the whole term and each rest after "*" begin
};

} // namespace

namespace {

std::optional<std::int64_t> DayNumberOfParts(const std::array<std::optional<int>, 3>& parts,
                                             const RegionalSettings& settings) {
    const std::string_view format = settings.shortDateFormat;
    struct Field {
        std::size_t position;
        int value = 0;
    };
    std::array<Field, 3> fields{{{FormatPosition(format, 'd')},
                                 {FormatPosition(format, 'm')},
                                 {FormatPosition(format, 'y')}}};
    std::array<Field*, 3> order{&fields[0], &fields[1], &fields[2]};
    std::sort(order.begin(), order.end(),
              [](const Field* a, const Field* b) { return a->position < b->position; });
    // Two equal positions (two letters absent) leave a field unread and zero: never a date.
    if (order[0]->position == order[1]->position || order[1]->position == order[2]->position)
        return std::nullopt;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i])
            return std::nullopt;
        order[i]->value = *parts[i];
    }
    const int day = fields[0].value, month = fields[1].value, year = fields[2].value;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    return DaysFromCivil(year, month, day) + DayNumberOf1970;
}

} // namespace

std::optional<std::int64_t> ParseDayMonthYear(std::string_view text,
                                              const RegionalSettings& settings) {
    const char separator = settings.dateSeparator;
    const std::size_t first = text.find(separator);
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find(separator);
    if (second == std::string_view::npos)
        return std::nullopt;
    return DayNumberOfParts({ReadWholeNumber(text.substr(0, first)),
                             ReadWholeNumber(rest.substr(0, second)),
                             ReadWholeNumber(rest.substr(second + 1))},
                            settings);
}

bool MatchTerm(std::string_view term, std::string_view text, const RegionalSettings& settings) {
    return TermMatcher(term, text, settings).Match();
}

bool MatchExpression(std::string_view expression, std::string_view text,
                     const RegionalSettings& settings) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!expression.empty() && isBlank(expression.front()))
        expression.remove_prefix(1);
    while (!expression.empty() && isBlank(expression.back()))
        expression.remove_suffix(1);

    // Spaces around an operator go; a run of spaces touching no operator stays.
    std::string squeezed;
    squeezed.reserve(expression.size());
    for (std::size_t i = 0; i < expression.size();) {
        if (expression[i] != ' ') {
            squeezed += expression[i++];
            continue;
        }
        const std::size_t runEnd =
            std::min(expression.find_first_not_of(' ', i), expression.size());
        const bool touchesOperator = (i > 0 && IsOperator(expression[i - 1])) ||
                                     (runEnd < expression.size() && IsOperator(expression[runEnd]));
        if (!touchesOperator)
            squeezed.append(expression.substr(i, runEnd - i));
        i = runEnd;
    }

    bool result = true;
    char pending = 0;
    std::string_view rest = squeezed;
    for (;;) {
        const std::size_t at = std::min(rest.find_first_of("&;^"), rest.size());
        const bool term = MatchTerm(rest.substr(0, at), text, settings);
        result = pending == 0 ? term : pending == '&' ? result && term : result || term;
        if (at == rest.size())
            return result;
        pending = rest[at];
        rest.remove_prefix(at + 1);
    }
}

} // namespace kolmaro
