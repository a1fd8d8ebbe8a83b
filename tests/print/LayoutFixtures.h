// What the page layout tests share: small tables, a print job on the recording surface, and
// readers of what it recorded.
#pragma once
#include "print/PageLayout.h"
#include "print/RecordingSurface.h"

#include "base/LocalTime.h"
#include "table/ReportTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kolmaro::testing {

using Call = RecordingSurface::Call;

// With the recording surface's metrics and the read defaults (Arial 10 pt = 35):
constexpr int kChar = 17;                                    // width of a character
constexpr int kLine = 40;                                    // hC, hH, hF
constexpr int kEighth = 5;                                   // E
constexpr int kSpacing = 40;                                 // s = ColumnSpacing + 20
constexpr int kCellHeight = kLine + kLine / 8 + 2 * kEighth; // 55
constexpr int kRow = kCellHeight + 20;                       // R = 75 with RowSpacing 20
constexpr int kW = 2100, kH = 2970;

inline std::string Text(int chars, char fill = 'x') {
    return std::string(static_cast<std::size_t>(chars), fill);
}

// A table of `cols` columns and `rows` rows (header row included) whose cells are given by `cell`.
inline std::unique_ptr<ReportTable> MakeTable(int cols, int rows,
                                              const std::function<std::string(int, int)>& cell) {
    ReportTableSettings ts;
    ts.colCount = cols;
    ts.rowCount = rows;
    ts.fixedRows = 1;
    ts.fixedCols = 1;
    ts.columnHeaders.clear();
    auto table = std::make_unique<ReportTable>(ts);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            table->SetCell(c, r, cell(c, r));
    return table;
}

inline DateTimeValue PrintMoment() {
    return EncodeDateTime(CivilTime{2026, 3, 5, 14, 7, 0, 0});
}

inline PrintEnvironment FixedEnvironment() {
    PrintEnvironment env;
    env.clock = PrintMoment;
    env.regional = RegionalSettings::UnitedStates();
    env.screenDpiX = 96;
    return env;
}

// Counts the pages, then prints them on a fresh surface, as a print job does.
struct Printout {
    int counted = 0;
    int printed = 0;
    RecordingSurface surface;
    double fitFactor = 0;
    std::vector<int> widths;
};

inline std::unique_ptr<Printout> Print(const ReportTable& table, const TPrintsettings& s,
                                       PrintEnvironment env = FixedEnvironment()) {
    auto out = std::make_unique<Printout>();
    PageLayout layout(table, s, std::move(env));
    RecordingSurface counting;
    out->counted = layout.LayoutPages(counting, LayoutMode::CountPass, -1);
    EXPECT_TRUE(counting.Calls().empty()) << "the count pass draws nothing";
    out->printed = layout.LayoutPages(out->surface, LayoutMode::PrintPass, out->counted);
    out->fitFactor = layout.FitFactor();
    out->widths = layout.PrintColumnWidth();
    return out;
}

inline std::vector<Call> Only(const std::vector<Call>& calls, Call::Kind kind) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// The cell texts of a page in drawing order.
inline std::vector<std::string> CellTexts(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : Only(calls, Call::TextInRect))
        out.push_back(c.text);
    return out;
}

struct Placed {
    std::string text;
    int x;
    int top;
    friend bool operator==(const Placed&, const Placed&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << '"' << p.text << "\" at (" << p.x << ", " << p.top << ")";
}

inline std::vector<Placed> PageTexts(const std::vector<Call>& calls) {
    std::vector<Placed> out;
    for (const Call& c : Only(calls, Call::Text))
        out.push_back({c.text, c.x, c.top});
    return out;
}

inline std::string CellName(int c, int r) {
    return "c" + std::to_string(c) + "r" + std::to_string(r);
}

} // namespace kolmaro::testing
