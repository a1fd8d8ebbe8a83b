#include "table/SortRows.h"

#include "base/CalendarDays.h"
#include "base/LocalTime.h"
#include "table/DecimalNumberText.h"

#include <algorithm>
#include <array>
#include <cctype>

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

int CompareAsText(std::string_view a, std::string_view b) {
    // char_traits<char> compares as unsigned char, so this is byte order.
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
}

std::optional<double> ReadNumberCell(std::string_view text, const RegionalSettings& rs) {
    if (rs.decimalSeparator != '.') {
        const std::size_t p = text.find(rs.decimalSeparator);
        if (p != std::string_view::npos) {
            std::string copy(text);
            copy[p] = '.';
            if (auto v = ReadDecimalNumberText(copy))
                return v;
            return text.empty() ? std::optional<double>(0.0) : std::nullopt;
        }
    }
    if (auto v = ReadDecimalNumberText(text))
        return v;
    return text.empty() ? std::optional<double>(0.0) : std::nullopt;
}

// A digit, "/", a digit around the first "/": the text is taken for a date.
bool LooksLikeDate(std::string_view a) {
    const std::size_t p = a.find('/');
    return p != std::string_view::npos && p >= 1 && p + 1 < a.size() && IsDigit(a[p - 1]) &&
           IsDigit(a[p + 1]);
}

} // namespace

// One cell text with the readings a comparison may take from it, each made at most once: the
// pivot's are kept for a whole partition step, so a huge pivot cell is read once, not once for
// every row it is compared with.
class CellReading {
public:
    CellReading(std::string_view text, const RegionalSettings& rs) : text_(text), rs_(rs) {}

    std::string_view Text() const { return text_; }

    enum class Rule { Number, DateTime, Text };
    Rule RuleWhenFirst() {
        if (!rule_)
            rule_ = ClassifyNumberText(text_, rs_) != NumberTextClass::Other ? Rule::Number
                    : LooksLikeDate(text_)                                   ? Rule::DateTime
                                                                             : Rule::Text;
        return *rule_;
    }
    const std::optional<double>& Number() {
        if (!number_)
            number_ = ReadNumberCell(text_, rs_);
        return *number_;
    }
    DateTimeValue DateTime() {
        if (!dateTime_)
            dateTime_ = ReadDateTimeText(text_, rs_).value_or(0.0);
        return *dateTime_;
    }

private:
    std::string_view text_;
    const RegionalSettings& rs_;
    std::optional<Rule> rule_;
    std::optional<std::optional<double>> number_;
    std::optional<DateTimeValue> dateTime_;
};

namespace {

int CompareReadings(CellReading& a, CellReading& b, bool autoFormat) {
    if (autoFormat) {
        switch (a.RuleWhenFirst()) {
        case CellReading::Rule::Number: {
            const std::optional<double>& x = a.Number();
            if (!x)
                return 0;
            const std::optional<double>& y = b.Number();
            if (!y)
                return 0;
            return Sign(*x, *y);
        }
        case CellReading::Rule::DateTime:
            return Sign(a.DateTime(), b.DateTime());
        case CellReading::Rule::Text:
            break;
        }
    }
    return CompareAsText(a.Text(), b.Text());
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

int CompareCellTexts(std::string_view a, std::string_view b, const RegionalSettings& settings,
                     bool autoFormat) {
    CellReading x(a, settings), y(b, settings);
    return CompareReadings(x, y, autoFormat);
}

// ---- the row sort --------------------------------------------------------------------------

RowSorter::~RowSorter() = default;

RowSorter::RowSorter(ReportTable& table, const RegionalSettings& settings, bool autoFormat)
    : table_(table), settings_(settings), autoFormat_(autoFormat),
      savedCurrentRow_(table.CurrentRow()) {}

const std::string& RowSorter::CellOf(int column, int row) const {
    if (row == kPivotRow)
        return pivot_;
    return table_.Cell(column, row);
}

int RowSorter::CompareRowsInColumn(int column, int rowA, int rowB) const {
    if (rowA != kPivotRow && rowB != kPivotRow)
        return CompareCellTexts(CellOf(column, rowA), CellOf(column, rowB), settings_, autoFormat_);
    if (!pivotReading_)
        pivotReading_ = std::make_unique<CellReading>(pivot_, settings_);
    if (rowA == kPivotRow && rowB == kPivotRow)
        return CompareReadings(*pivotReading_, *pivotReading_, autoFormat_);
    CellReading other(CellOf(column, rowA == kPivotRow ? rowB : rowA), settings_);
    return rowA == kPivotRow ? CompareReadings(*pivotReading_, other, autoFormat_)
                             : CompareReadings(other, *pivotReading_, autoFormat_);
}

void RowSorter::SwapRows(int a, int b) {
    if (a == b)
        return;
    ReportTable::Row& ra = table_.rows_[static_cast<std::size_t>(a)];
    ReportTable::Row& rb = table_.rows_[static_cast<std::size_t>(b)];
    ra.swap(rb);
    if (table_.rowHeights_.Get(a) != table_.rowHeights_.Get(b))
        table_.rowHeights_.Swap(a, b);
    if (savedCurrentRow_ == a)
        savedCurrentRow_ = b;
    else if (savedCurrentRow_ == b)
        savedCurrentRow_ = a;
    ++swaps_;
}

void RowSorter::TellRowsChanged(int first, int last) {
    if (first > last)
        return;
    table_.NotifyCells(first, last);
    table_.NotifyHeights(first, last);
}

void RowSorter::Partition(int column, int first, int last, int& i, int& j) {
    const int d = table_.GetSortDirection() == SortDirection::Ascending ? 1 : -1;
    // A copy, because the swaps below move the middle row away.
    pivot_ = CellOf(column, first + (last - first) / 2);
    pivotReading_.reset(); // it read the last step's pivot
    i = first;
    j = last;
    do {
        // The comparison comes before the bound test, and the operand order picks the rule.
        while (CompareRowsInColumn(column, kPivotRow, i) == d && i < last)
            ++i;
        while (CompareRowsInColumn(column, j, kPivotRow) == d && j > first)
            --j;
        if (j >= i) {
            if (j != i && CompareRowsInColumn(column, i, j) != 0)
                SwapRows(i, j);
            ++i;
            --j;
        }
    } while (j >= i);
}

void RowSorter::QuickSortRows(int column, int first, int last) {
    if (first < 0 || last >= static_cast<int>(table_.rows_.size()))
        return;
    struct Depth {
        int& depth;
        explicit Depth(int& d, int& most) : depth(++d) { most = std::max(most, d); }
        ~Depth() { --depth; }
    } depth(depth_, maxDepth_);
    while (first < last) {
        int i = 0, j = 0;
        Partition(column, first, last, i, j);
        // The two parts are disjoint, so their order does not change the result; taking the
        // smaller one on the stack keeps the depth below log2 of the row count whatever the data.
        if (j - first < last - i) {
            if (first < j)
                QuickSortRows(column, first, j);
            first = i;
        } else {
            if (i < last)
                QuickSortRows(column, i, last);
            last = j;
        }
    }
}

void SortRowsByColumn(ReportTable& table, const RegionalSettings& settings) {
    const int first = table.FixedRows();
    const int last = table.RowCount() - 1;
    RowSorter sorter(table, settings);
    // Whatever happens in the sort, the listener must hear that the rows changed.
    struct Notify {
        RowSorter& sorter;
        int first, last;
        ~Notify() { sorter.TellRowsChanged(first, last); }
    } notify{sorter, first, last};
    sorter.QuickSortRows(table.SortColumn(), first, last);
    // Whether or not the current record moved, the rows of a selected block now hold other
    // records: the block collapses onto the current cell.
    table.SetCurrentCell(table.CurrentCol(), sorter.SavedCurrentRow());
}

} // namespace kolmaro
