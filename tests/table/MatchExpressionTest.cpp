#include "table/MatchExpression.h"

#include "locale/RegionalSettings.h"
#include "table/DecimalNumberText.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace kolmaro;

namespace {

RegionalSettings UsSettings() {
    RegionalSettings rs;
    rs.shortDateFormat = "M/d/yyyy";
    rs.dateSeparator = '/';
    return rs;
}

// The Find dialog upper-cases with the locale; the cases here only need ASCII letters changed.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The language's rules written out literally (recursion, repeated deletions), slow but easy to
// check by eye; the real implementation must agree with it on every short input.
namespace oracle {

int CompareText(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < 255; ++i) {
        const bool aEnd = i >= a.size(), bEnd = i >= b.size();
        if (aEnd || bEnd)
            return aEnd && bEnd ? 0 : aEnd ? -1 : 1;
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

int Compare(std::string_view text, std::string_view operand, const RegionalSettings& rs) {
    const auto tn = ReadDecimalNumberText(text), on = ReadDecimalNumberText(operand);
    if (tn && on)
        return *tn > *on ? 1 : *tn < *on ? -1 : 0;
    const auto td = ParseDayMonthYear(text, rs), od = ParseDayMonthYear(operand, rs);
    if (td && od)
        return *td > *od ? 1 : *td < *od ? -1 : 0;
    return CompareText(text, operand);
}

// Outcome of the first `mark` in the term, or nullopt when there is none.
std::optional<bool> Comparison(std::string_view term, std::string_view text, char mark,
                               const RegionalSettings& rs) {
    std::size_t i = term.find(mark);
    if (i == std::string_view::npos)
        return std::nullopt;
    ++i;
    bool orEqual = false;
    if (i < term.size() && term[i] == '=') {
        orEqual = true;
        ++i;
    }
    while (i < term.size() && term[i] == ' ')
        ++i;
    std::size_t end = i;
    while (end < term.size() && term[end] != ' ' && term[end] != '&' && term[end] != '|')
        ++end;
    const int c = Compare(text, term.substr(i, end - i), rs);
    return mark == '>' ? c > 0 || (orEqual && c == 0) : c < 0 || (orEqual && c == 0);
}

// The bytes of the UTF-8 character at `at`, by the table of well-formed sequences; a byte that
// starts none is a character of its own.
std::size_t CharacterBytes(std::string_view text, std::size_t at) {
    struct Form {
        unsigned char lead0, lead1, second0, second1;
        std::size_t bytes;
    };
    static constexpr Form forms[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
        {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
        {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (const Form& f : forms) {
        if (b(at) < f.lead0 || b(at) > f.lead1)
            continue;
        if (at + f.bytes > text.size() || b(at + 1) < f.second0 || b(at + 1) > f.second1)
            return 1;
        for (std::size_t i = 2; i < f.bytes; ++i)
            if (b(at + i) < 0x80 || b(at + i) > 0xBF)
                return 1;
        return f.bytes;
    }
    return 1;
}

bool StartsCharacter(std::string_view text, std::size_t at) {
    std::size_t q = 0;
    while (q < at)
        q += CharacterBytes(text, q);
    return q == at;
}

bool Term(std::string_view term, std::string_view text, const RegionalSettings& rs) {
    const auto g = Comparison(term, text, '>', rs);
    const auto l = Comparison(term, text, '<', rs);
    if ((g && *g) || (l && *l))
        return true;

    std::size_t p = 0, q = 0;
    bool matched = true, negate = false;
    while (matched && !(p == term.size() && q == text.size())) {
        const int c = p < term.size() ? term[p] : -1;
        if (c == '!') {
            negate = true;
            ++p;
        } else if (c == '*') {
            while (p < term.size() && term[p] == '*')
                ++p;
            matched = false;
            for (std::size_t k = text.size() + 1; k-- > q;)
                if (StartsCharacter(text, k) && Term(term.substr(p), text.substr(k), rs)) {
                    matched = true;
                    break;
                }
            if (matched) {
                p = term.size();
                q = text.size();
            }
        } else if (c == '?') {
            matched = q < text.size();
            if (matched)
                ++p, q += CharacterBytes(text, q);
        } else {
            matched = (q < text.size() ? text[q] : -1) == c;
            if (matched)
                ++p, ++q;
        }
    }
    return matched != negate;
}

bool Expression(std::string_view expression, std::string_view text, const RegionalSettings& rs) {
    std::string e(expression);
    while (!e.empty() && static_cast<unsigned char>(e.front()) <= 32)
        e.erase(0, 1);
    while (!e.empty() && static_cast<unsigned char>(e.back()) <= 32)
        e.pop_back();
    for (const char* pair : {" &", " ;", " ^"})
        for (std::size_t at; (at = e.find(pair)) != std::string::npos;)
            e.erase(at, 1);
    for (const char* pair : {"& ", "; ", "^ "})
        for (std::size_t at; (at = e.find(pair)) != std::string::npos;)
            e.erase(at + 1, 1);

    bool r = true;
    char pending = 0;
    const auto combine = [&](bool result) {
        r = pending == 0 ? result : pending == '&' ? r && result : r || result;
    };
    for (std::size_t at; (at = e.find_first_of("&;^")) != std::string::npos;) {
        combine(Term(e.substr(0, at), text, rs));
        pending = e[at];
        e.erase(0, at + 1);
    }
    combine(Term(e, text, rs));
    return r;
}

} // namespace oracle

struct MatchCase {
    std::string expression;
    std::string text;
    bool caseInsensitive;
    bool caseSensitive;
};

void CheckBothCases(const MatchCase& c, const RegionalSettings& rs) {
    EXPECT_EQ(MatchExpression(Upper(c.expression), Upper(c.text), rs), c.caseInsensitive)
        << "case-insensitive: [" << c.expression << "] on [" << c.text << "]";
    EXPECT_EQ(MatchExpression(c.expression, c.text, rs), c.caseSensitive)
        << "case-sensitive: [" << c.expression << "] on [" << c.text << "]";
}

TEST(MatchExpression, EdgeCaseTable) {
    const MatchCase cases[] = {
        {"abc", "abc", true, true},
        {"abc", "xabcx", false, false},
        {"*abc*", "xabcx", true, true},
        {"a*", "Admin", true, false},
        {"?dmin", "Admin", true, true},
        {"a?c", "ac", false, false},
        {"a*c", "ac", true, true},
        {"*", "", true, true},
        {"?", "", false, false},
        {"", "", true, true},
        {"", "x", false, false},
        {"!guest", "Guest", false, true},
        {"!guest", "User", true, true},
        {"!", "x", true, true},
        {"!*", "x", false, false},
        {">5", "12", true, true},
        {">5", "abc", true, true},
        {">=5", "5", true, true},
        {"> 100", "100", false, false},
        {"<10", "9.5", true, true},
        {"<5", "", true, true},
        {">m", "jones", false, false},
        {">m", "smith", true, true},
        {">5 & <10", "7", true, true},
        {">5 & <10", "12", false, false},
        {">5<10", "7", true, true},
        {">5<10", "12", false, false},
        {"!>5", "3", true, true},
        {"!>5", "7", true, true},
        {"a*;b*", "bob", true, true},
        {"a*^b*", "carl", false, false},
        {"a*;b*&*x", "bob", false, false},
        {"a*;b*&*x", "box", true, true},
        {"!a*&!b*", "carl", true, true},
        {"a&b", "a&b", false, false},
        {"a|b", "a|b", true, true},
        {">1/15/2005", "3/1/2005", true, true},
        {">1/15/2005", "12/1/2004", false, false},
        {">1/15/2005", "12/1/2004 9:00:00 AM", true, true},
        {"ab*b", "ab", false, false},
        {"*ab", "abab", true, true},
    };
    const RegionalSettings rs = UsSettings();
    for (const MatchCase& c : cases)
        CheckBothCases(c, rs);
}

TEST(MatchExpression, FurtherEdges) {
    const std::string run(255, 'a');
    const std::string zeros(300, '0');
    const MatchCase cases[] = {
        // Blanks around the expression go; inside a term they are literal.
        {"  admin  ", "admin", true, true},
        {"\t admin\r\n", "admin", true, true},
        {"ad min", "ad min", true, true},
        {"ad min", "admin", false, false},
        {"a\tb", "a\tb", true, true},
        // Spaces around operators go, whole runs of them.
        {"x  ;  admin", "admin", true, true},
        {"x ;admin", "admin", true, true},
        // "=" belongs to the mark only when written right behind it.
        {">= 100", "100", true, true},
        {"> =100", "100", false, false},
        {"<= 100", "100", true, true},
        // "|" ends an operand and otherwise stands for itself.
        {">5|x", "6", true, true},
        {"a|*", "a|bc", true, true},
        {"a|b", "ab", false, false},
        {"a*!b", "axb", true, true},
        // Empty operands: ">" holds for every non-empty text, "<" only matches itself.
        {">", "x", true, true},
        {">", "", false, false},
        {"<", "x", false, false},
        {"<", "<", true, true},
        // Empty terms from operators at the ends or in a row.
        {"&", "", true, true},
        {"&", "x", false, false},
        {"x;;y", "", true, true},
        {"x;", "", true, true},
        // Left to right without precedence: (y or x) and z, then (x and z) or y.
        {"y;x&z", "y", false, false},
        {"x&z;y", "y", true, true},
        // Numbers before dates before text; each of these differs when compared as text.
        {">9", "10", true, true},
        {"<2e1", "3", true, true},
        {"<=.", "0", true, true},
        {"<1/15/2005", "12/1/2004", true, true},
        // Text order is by unsigned byte, so accented letters sort after ASCII.
        {">z", "\xe9", true, true},
        {"<\x7f", "\xe9", false, false},
        // Only 255 characters take part in a comparison as text...
        {">=" + run + "c", run + "b", true, true},
        {">" + run + "a", run + "b", false, false},
        // ... but an operand is read whole as a number.
        {"<" + zeros + "5", "3", true, true},
        {"<" + zeros + "5", "6", false, false},
    };
    const RegionalSettings rs = UsSettings();
    for (const MatchCase& c : cases)
        CheckBothCases(c, rs);
}

TEST(MatchExpression, WildcardsStandForWholeCharacters) {
    const MatchCase cases[] = {
        {"J?rg", "Jörg", true, true},
        {"J??rg", "Jörg", false, false},
        {"?", "€", true, true},
        {"??", "€", false, false},
        {"?", "😀", true, true},
        {"a?b", "a😀b", true, true},
        {"*?", "ö", true, true},
        {"*??", "ö", false, false},
        {"?*", "öx", true, true},
        {"*?x", "öx", true, true},
        {"*!?", "ö", true, true},   // the empty tail: no character there
        {"*?!?", "ö", true, true},  // "?" then nothing left for the second
        {"??*", "ö", false, false}, // one character only, though two bytes
        {"J*g", "Jörg", true, true},
        {"*ö*", "Jörg", true, true},
        {"j?rg", "JÖRG", true, false},
        // A byte that starts no well-formed character is one character.
        {"?", "\xC3", true, true},
        {"??", "\xC3x", true, true},
        {"??", "\xE2\x82", true, true},          // a cut-off three-byte character: two bytes
        {"??", "\xC0\x80", true, true},          // an overlong form: two bytes
        {"???", "\xED\xA0\x80", true, true},     // an encoded surrogate: three bytes
        {"?", "\xF4\x90\x80\x80", false, false}, // beyond U+10FFFF
        {"?", "\xF4\x8F\xBF\xBF", true, true},   // U+10FFFF
        // Comparisons still go by bytes, and "*" never splits a character.
        {">J", "Jörg", true, true},
        {"*\xB6rg", "Jörg", false, false},
        {"J\xC3*", "Jörg", true, true},
    };
    const RegionalSettings rs = UsSettings();
    for (const MatchCase& c : cases)
        CheckBothCases(c, rs);
}

TEST(MatchTerm, OperatorsInsideATermAreNotSplit) {
    const RegionalSettings rs = UsSettings();
    EXPECT_TRUE(MatchTerm("a&b", "a&b", rs));
    EXPECT_TRUE(MatchTerm(">5&x", "6", rs)); // "&" also ends an operand
    EXPECT_TRUE(MatchTerm(" a", " a", rs));  // a term is not trimmed
}

struct DateCase {
    const char* format;
    char separator;
    const char* text;
    std::optional<std::int64_t> day;
};

TEST(ParseDayMonthYear, ReadsTheLocaleOrder) {
    const DateCase cases[] = {
        {"M/d/yyyy", '/', "1/15/2005", 38367},
        {"M/d/yyyy", '/', "12/30/1899", 0},
        {"M/d/yyyy", '/', "1/1/1", -693593},
        {"M/d/yyyy", '/', "1/1/05", -692132},
        {"M/d/yyyy", '/', "12/31/9999", 2958465},
        {"M/d/yyyy", '/', "1/1/10000", 2958466},
        {"M/d/yyyy", '/', "2/29/2004", 38046},
        {"M/d/yyyy", '/', "2/29/2000", 36585},
        {"M/d/yyyy", '/', "2/29/2005", std::nullopt},
        {"M/d/yyyy", '/', "2/29/1900", std::nullopt},
        {"M/d/yyyy", '/', "4/31/2005", std::nullopt},
        {"M/d/yyyy", '/', "13/1/2005", std::nullopt},
        {"M/d/yyyy", '/', "1/32/2005", std::nullopt},
        {"M/d/yyyy", '/', "0/1/2005", std::nullopt},
        {"M/d/yyyy", '/', "1/0/2005", std::nullopt},
        {"M/d/yyyy", '/', "1/1/0", std::nullopt},
        {"M/d/yyyy", '/', "1/1/-5", std::nullopt},
        {"M/d/yyyy", '/', "-1/1/2005", std::nullopt},
        {"M/d/yyyy", '/', "1/1/2147483648", std::nullopt},
        // Leading spaces and a sign are part of a whole number; nothing may follow it.
        {"M/d/yyyy", '/', " 1/ 15/  2005", 38367},
        {"M/d/yyyy", '/', "+1/+15/+2005", 38367},
        {"M/d/yyyy", '/', "01/015/002005", 38367},
        {"M/d/yyyy", '/', "1 /15/2005", std::nullopt},
        {"M/d/yyyy", '/', "1/15/2005 ", std::nullopt},
        {"M/d/yyyy", '/', "1/15/2005 9:00:00 AM", std::nullopt},
        {"M/d/yyyy", '/', "1/15/2005/", std::nullopt},
        {"M/d/yyyy", '/', "1//2005", std::nullopt},
        {"M/d/yyyy", '/', "1/15", std::nullopt},
        {"M/d/yyyy", '/', "", std::nullopt},
        {"M/d/yyyy", '/', "1.15.2005", std::nullopt},
        {"M/d/yyyy", '/', "1/+/2005", std::nullopt},
        // Day-first and year-first locales.
        {"dd/MM/yyyy", '/', "1/2/2005", 38384},
        {"dd.MM.yyyy", '.', "15.01.2005", 38367},
        {"yyyy-MM-dd", '-', "2005-01-15", 38367},
        {"d/m/y", '/', "15/1/2005", 38367},
        // Two letters missing from the format leave a field unread: never a date.
        {"yyyy", '/', "1/15/2005", std::nullopt},
        {"", '/', "1/15/2005", std::nullopt},
    };
    for (const DateCase& c : cases) {
        RegionalSettings rs;
        rs.shortDateFormat = c.format;
        rs.dateSeparator = c.separator;
        EXPECT_EQ(ParseDayMonthYear(c.text, rs), c.day) << c.format << " [" << c.text << "]";
    }
}

// Random short inputs over the characters that mean something, against the literal rules.
TEST(MatchExpression, AgreesWithTheLiteralRules) {
    // Whole dates as pieces too, or date comparisons would hardly ever come up.
    const std::vector<std::string> expressionPieces = {
        "*", "?", "!", "<", ">", "=", "&", ";", "^",     "|",       " ", "0",    "1",
        "5", "9", ".", "/", "-", "e", "a", "A", "1/5/9", "12/31/9", "ö", "\xB6", "\xC3"};
    // clang-format off
    const std::vector<std::string> textPieces = {
        "0", "1", "5", "9", ".", "/", "-", "e", " ", "a", "A", "*", "!", "<", "1/5/9", "2/1/9",
        "+", "ö", "€", "😀", "\xC3", "\xB6", "\xE2\x82", "\xF4\x90\x80\x80"};
    // clang-format on
    const RegionalSettings rs = UsSettings();
    std::mt19937 random(20240605);
    const auto make = [&](const std::vector<std::string>& pieces, std::size_t maxPieces) {
        std::string s;
        for (std::size_t n = std::uniform_int_distribution<std::size_t>(0, maxPieces)(random); n--;)
            s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        return s;
    };
    int mismatches = 0;
    for (int i = 0; i < 100000 && mismatches < 10; ++i) {
        const std::string expression = make(expressionPieces, 10);
        const std::string text = make(textPieces, 6);
        const bool expected = oracle::Expression(expression, text, rs);
        if (MatchExpression(expression, text, rs) != expected) {
            ADD_FAILURE() << "expression [" << expression << "] on [" << text << "] should be "
                          << expected;
            ++mismatches;
        }
        if (MatchTerm(expression, text, rs) != oracle::Term(expression, text, rs)) {
            ADD_FAILURE() << "term [" << expression << "] on [" << text << "]";
            ++mismatches;
        }
    }
}

// Long cells, where "*" tries thousands of tails, against the literal rules.
TEST(MatchExpression, LongCellsGiveTheLiteralResults) {
    // The whole cell fails each comparison, so every tail is tried.
    const std::string zeros(3000, '0');
    const std::string tiny = "0." + std::string(3000, '0') + "1";
    const std::string signs = std::string(1500, ' ') + "-" + std::string(1500, '0');
    const std::string longPart = std::string(1000, '1') + "/1/2005";
    const std::string paddedDate = std::string(2000, '0') + "1/1/2005";
    const std::string exponent = "9." + std::string(3000, '9') + "e-1600";
    const struct {
        std::string expression;
        const std::string& text;
    } cases[] = {
        {"*>5", zeros},
        {"*?>5", zeros},
        {"*>1e-100", tiny},
        {"*>0.5*", tiny},
        {"*<-1", signs},
        {"*>1", signs},
        {"*<1/15/2005", longPart},
        {"*>1/15/2005", paddedDate},
        {"*>=1/2/2005", paddedDate},
        {"*<1e-1000", exponent},
        {"*>1e-1000", exponent},
    };
    const RegionalSettings rs = UsSettings();
    for (const auto& c : cases)
        EXPECT_EQ(MatchExpression(c.expression, c.text, rs),
                  oracle::Expression(c.expression, c.text, rs))
            << c.expression << " on " << c.text.substr(0, 20) << "…";
}

// An exponential or deeply recursive evaluation of "*" would not come back from these.
TEST(MatchTerm, HostileInputsFinish) {
    const RegionalSettings rs = UsSettings();
    std::string starA, starBang;
    for (int i = 0; i < 150; ++i) {
        starA += "*a";
        starBang += "*!";
    }
    const std::string as(300, 'a');
    EXPECT_FALSE(MatchTerm(starA + "b", as, rs));
    EXPECT_TRUE(MatchTerm(starA + "*", as, rs));
    EXPECT_TRUE(MatchTerm(starBang, as, rs));
    EXPECT_TRUE(MatchExpression(starA + ";" + starA, as, rs));

    std::mt19937 random(7);
    const std::string alphabet = "*!*!a?>5";
    std::string term(300, ' '), text(300, ' ');
    for (char& c : term)
        c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    for (char& c : text)
        c = "a5"[std::uniform_int_distribution<int>(0, 1)(random)];
    MatchTerm(term, text, rs); // only has to come back
}

} // namespace
