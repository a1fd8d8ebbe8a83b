#include "table/ColumnOrder.h"

#include "base/CalendarDays.h"
#include "base/LocalTime.h"
#include "table/DecimalNumberText.h"
#include "table/ReportColumns.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace kolmaro {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (word.empty() || text.size() - at < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (Upper(text[at + k]) != Upper(word[k]))
            return false;
    return true;
}

int Sign(double a, double b) {
    return (a > b) - (a < b);
}

// The month names exactly as the date formatter writes them, short ("mmm") and long ("mmmm").
const std::array<std::array<std::string, 12>, 2>& MonthNames() {
    static const std::array<std::array<std::string, 12>, 2> names = [] {
        std::array<std::array<std::string, 12>, 2> n;
        const RegionalSettings rs;
        for (int m = 1; m <= 12; ++m) {
            CivilTime t;
            t.year = 2001;
            t.month = m;
            const DateTimeValue v = EncodeDateTime(t);
            n[0][static_cast<std::size_t>(m - 1)] = FormatDateTime("mmm", v, rs);
            n[1][static_cast<std::size_t>(m - 1)] = FormatDateTime("mmmm", v, rs);
        }
        return n;
    }();
    return names;
}

// Reads a date-time text by walking the formats that wrote it.
class DateTimeReader {
public:
    DateTimeReader(std::string_view text, const RegionalSettings& rs) : text_(text), rs_(rs) {}

    std::optional<DateTimeValue> Read() {
        if (!Walk(rs_.shortDateFormat, false, 0))
            return std::nullopt;
        if (!AtBlankEnd()) {
            if (text_[at_] != ' ')
                return std::nullopt;
            SkipBlanks();
            if (!Walk(rs_.longTimeFormat, true, 0) || !AtBlankEnd())
                return std::nullopt;
        }
        return Value();
    }

private:
    bool AtBlankEnd() {
        std::size_t p = at_;
        while (p < text_.size() && text_[p] == ' ')
            ++p;
        return p == text_.size();
    }
    void SkipBlanks() {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }

    // Up to `most` digits, at least one.
    bool Number(std::size_t most, int& value) {
        std::size_t n = 0;
        int v = 0;
        while (n < most && at_ < text_.size() && IsDigit(text_[at_])) {
            v = v * 10 + (text_[at_] - '0');
            ++at_;
            ++n;
        }
        value = v;
        return n > 0;
    }

    bool Literal(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Day and weekday names are not needed for the value, only passed over.
    void SkipName() {
        while (at_ < text_.size() &&
               (std::isalpha(static_cast<unsigned char>(text_[at_])) ||
                static_cast<unsigned char>(text_[at_]) >= 0x80 || text_[at_] == '.'))
            ++at_;
    }

    bool MonthName(const std::array<std::string, 12>& names) {
        // Longest first, so "June" is not read as "Jun" followed by "e".
        std::size_t best = 0;
        for (int m = 0; m < 12; ++m) {
            const std::string& name = names[static_cast<std::size_t>(m)];
            if (name.size() > best && StartsWithNoCase(text_, at_, name)) {
                best = name.size();
                month_ = m + 1;
            }
        }
        at_ += best;
        return best > 0;
    }

    bool Marker() {
        for (const auto& [word, pm] : {std::pair<std::string_view, bool>{rs_.timeAMString, false},
                                       {rs_.timePMString, true},
                                       {"AM", false},
                                       {"PM", true}}) {
            if (StartsWithNoCase(text_, at_, word)) {
                at_ += word.size();
                pm_ = pm;
                marker_ = true;
                return true;
            }
        }
        return false;
    }

    std::size_t Run(std::string_view format, std::size_t i) const {
        std::size_t e = i;
        while (e < format.size() && Upper(format[e]) == Upper(format[i]))
            ++e;
        return e - i;
    }

    // Reads the part of the text the format wrote; a format naming another nests two levels.
    bool Walk(std::string_view format, bool time, int level) {
        std::size_t i = 0;
        while (i < format.size()) {
            const char f = format[i];
            const char u = Upper(f);
            const std::size_t c = Run(format, i);
            bool ok = true;
            std::size_t used = c;
            if (u == 'D' && !time) {
                if (c <= 2)
                    ok = Number(2, day_);
                else if (c <= 4)
                    SkipName();
                else
                    ok = level < 2 && Walk(rs_.shortDateFormat, false, level + 1);
            } else if (u == 'M' && !time) {
                ok = c <= 2 ? Number(2, month_) : MonthName(MonthNames()[c == 3 ? 0 : 1]);
            } else if (u == 'Y' && !time) {
                int y = 0;
                const std::size_t start = at_;
                ok = Number(c <= 2 ? 2 : 4, y);
                // Two-digit years are read into 1950 .. 2049.
                if (ok && c <= 2 && at_ - start <= 2)
                    y += y < 50 ? 2000 : 1900;
                year_ = y;
            } else if (u == 'H' && time) {
                ok = Number(2, hour_);
            } else if ((u == 'N' || u == 'M') && time) {
                ok = Number(2, minute_);
            } else if (u == 'S' && time) {
                ok = Number(2, second_);
            } else if (u == 'Z' && time) {
                ok = Number(3, millisecond_);
            } else if (u == 'A' && time &&
                       (StartsWithNoCase(format, i, "AMPM") ||
                        StartsWithNoCase(format, i, "AM/PM") ||
                        StartsWithNoCase(format, i, "A/P"))) {
                used = StartsWithNoCase(format, i, "AMPM")    ? 4
                       : StartsWithNoCase(format, i, "AM/PM") ? 5
                                                              : 3;
                if (used == 3) {
                    const char a = at_ < text_.size() ? Upper(text_[at_]) : 0;
                    ok = a == 'A' || a == 'P';
                    if (ok) {
                        pm_ = a == 'P';
                        marker_ = true;
                        ++at_;
                    }
                } else {
                    ok = Marker();
                }
            } else if (u == 'T' && time) {
                // Only the long time format is among the settings; "t" is it without seconds.
                ok = level < 2 && Walk(rs_.longTimeFormat, true, level + 1);
            } else if (f == '/') {
                used = 1;
                ok = Literal(rs_.dateSeparator);
            } else if (f == ':') {
                used = 1;
                ok = Literal(rs_.timeSeparator);
            } else if (f == '\'' || f == '"') {
                const std::size_t close = format.find(f, i + 1);
                const std::size_t end = close == std::string_view::npos ? format.size() : close;
                const std::string_view literal = format.substr(i + 1, end - i - 1);
                ok = text_.substr(at_, literal.size()) == literal;
                if (ok)
                    at_ += literal.size();
                used = (close == std::string_view::npos ? format.size() : close + 1) - i;
            } else {
                used = 1;
                ok = Literal(f);
            }
            if (!ok)
                return false;
            i += used;
        }
        return true;
    }

    std::optional<DateTimeValue> Value() const {
        if (year_ < 1 || month_ < 1 || month_ > 12 || day_ < 1 || day_ > DaysInMonth(year_, month_))
            return std::nullopt;
        int hour = hour_;
        if (marker_) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            hour = hour % 12 + (pm_ ? 12 : 0);
        }
        if (hour > 23 || minute_ > 59 || second_ > 59)
            return std::nullopt;
        CivilTime t;
        t.year = year_;
        t.month = month_;
        t.day = day_;
        t.hour = hour;
        t.minute = minute_;
        t.second = second_;
        t.millisecond = millisecond_;
        return EncodeDateTime(t);
    }

    std::string_view text_;
    const RegionalSettings& rs_;
    std::size_t at_ = 0;
    int year_ = 0, month_ = 0, day_ = 0;
    int hour_ = 0, minute_ = 0, second_ = 0, millisecond_ = 0;
    bool marker_ = false, pm_ = false;
};

std::optional<double> ReadNumberCell(std::string_view text, const RegionalSettings& rs) {
    if (ClassifyNumberText(text, rs) == NumberTextClass::Other)
        return std::nullopt;
    if (rs.decimalSeparator != '.') {
        const std::size_t p = text.find(rs.decimalSeparator);
        if (p != std::string_view::npos) {
            std::string copy(text);
            copy[p] = '.';
            return ReadDecimalNumberText(copy);
        }
    }
    return ReadDecimalNumberText(text);
}

int CompareBytes(std::string_view a, std::string_view b) {
    // char_traits<char> compares as unsigned char, so this is byte order.
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
}

// Cells that stand for no value in a column of numbers or dates.
bool IsBlank(std::string_view text) {
    return text.empty() || text == kNeverText;
}

QCollator CollatorFor(const std::string& localeName) {
    QLocale locale(QString::fromStdString(localeName));
    // The C locale collates by code point, where case counts: US English stands in for it.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

NumberTextClass ClassifyNumberText(std::string_view text, const RegionalSettings& settings) {
    bool integerLike = true, decimalLike = true;
    int minus = 0, decimals = 0;
    std::size_t lastThousands = 0; // 1-based position; 0 while there was none
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t position = i + 1;
        const char c = text[i];
        const bool digit = IsDigit(c);
        if (c == '-')
            ++minus;
        if (c == settings.decimalSeparator)
            ++decimals;
        if (c != '-' && !digit)
            integerLike = false;
        if (c == settings.thousandSeparator) {
            if (lastThousands == 0 ? position == 1 : position - lastThousands < 3)
                decimalLike = false;
            lastThousands = position;
        } else if (c != '-' && !digit && c != settings.decimalSeparator) {
            decimalLike = false;
        }
        // Once neither can hold, or a second sign or point has turned up, nothing later changes
        // the answer: a long cell of text is not read to its end.
        if ((!integerLike && !decimalLike) || minus > 1 || decimals > 1)
            return NumberTextClass::Other;
    }
    if (minus > 1 || decimals > 1)
        return NumberTextClass::Other;
    if (integerLike)
        return NumberTextClass::IntegerLike;
    return decimalLike ? NumberTextClass::DecimalLike : NumberTextClass::Other;
}

std::optional<DateTimeValue> ReadDateTimeText(std::string_view text,
                                              const RegionalSettings& settings) {
    return DateTimeReader(text, settings).Read();
}

struct ColumnOrder::Key {
    std::string_view text;
    bool blank = false;
    double value = 0;                         // a number or a date-time
    std::optional<QCollatorSortKey> collated; // in a column of text
};

ColumnOrder::ColumnOrder(const std::vector<std::string_view>& cells,
                         const RegionalSettings& settings, bool autoFormat)
    : keys_(cells.size()), keyOf_(cells.size()) {
    bool numbers = autoFormat, dates = autoFormat, anyValue = false;
    std::vector<DateTimeValue> when(dates ? cells.size() : 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Key& key = keys_[i];
        key.text = cells[i];
        key.blank = IsBlank(key.text);
        keyOf_[i] = i;
        if (key.blank || (!numbers && !dates))
            continue;
        anyValue = true;
        if (numbers) {
            const std::optional<double> number = ReadNumberCell(key.text, settings);
            numbers = number.has_value();
            key.value = number.value_or(0.0);
        }
        if (dates) {
            const std::optional<DateTimeValue> date = ReadDateTimeText(key.text, settings);
            dates = date.has_value();
            when[i] = date.value_or(0.0);
        }
    }
    if (anyValue && numbers) {
        kind_ = ColumnKind::Number;
    } else if (anyValue && dates) {
        kind_ = ColumnKind::DateTime;
        for (std::size_t i = 0; i < cells.size(); ++i)
            keys_[i].value = when[i];
    } else {
        kind_ = ColumnKind::Text;
        // Byte order is already one order over plain ASCII, and the one users of the report know
        // (capitals first); only a column with other letters needs the locale's collation.
        const bool ascii = std::all_of(keys_.begin(), keys_.end(), [](const Key& key) {
            return std::all_of(key.text.begin(), key.text.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        });
        if (ascii)
            return;
        const QCollator collator = CollatorFor(settings.collationLocale);
        for (Key& key : keys_)
            key.collated = collator.sortKey(
                QString::fromUtf8(key.text.data(), static_cast<qsizetype>(key.text.size())));
    }
}

ColumnOrder::~ColumnOrder() = default;
ColumnOrder::ColumnOrder(ColumnOrder&&) noexcept = default;
ColumnOrder& ColumnOrder::operator=(ColumnOrder&&) noexcept = default;

std::size_t ColumnOrder::Size() const {
    return keyOf_.size();
}

const ColumnOrder::Key& ColumnOrder::KeyAt(std::size_t a) const {
    return keys_[a == kHeld ? held_ : keyOf_[a]];
}

int ColumnOrder::Compare(std::size_t a, std::size_t b) const {
    const Key& x = KeyAt(a);
    const Key& y = KeyAt(b);
    if (kind_ == ColumnKind::Text) {
        if (!x.collated)
            return CompareBytes(x.text, y.text);
        const int c = x.collated->compare(*y.collated);
        return c != 0 ? (c > 0) - (c < 0) : CompareBytes(x.text, y.text);
    }
    if (x.blank != y.blank)
        return x.blank ? -1 : 1;
    if (x.blank)
        return CompareBytes(x.text, y.text);
    return Sign(x.value, y.value);
}

void ColumnOrder::Swap(std::size_t a, std::size_t b) {
    std::swap(keyOf_[a], keyOf_[b]);
}

void ColumnOrder::Hold(std::size_t a) {
    held_ = keyOf_[a];
}

} // namespace kolmaro
