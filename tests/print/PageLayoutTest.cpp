#include "print/LayoutFixtures.h"

#include "table/MarkupText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using namespace kolmaro;
using namespace kolmaro::testing;

TEST(PageLayout, ReadDefaultsPlaceTheTableAt120AndCentreIt) {
    // Column 0 is 4 characters wide, column 1 eight: 68 + 40 + 136 + 40 = 284 in all.
    auto table = MakeTable(2, 3, [](int c, int) { return c == 0 ? Text(4) : Text(8); });
    const auto p = Print(*table, TPrintsettings::ReadDefaults());
    ASSERT_EQ(p->printed, 1);
    const int left = (kW - 284) / 2; // 908
    const int edges[] = {left, left + 68 + kSpacing, left + 284};
    const auto cells = Only(p->surface.Calls(), Call::TextInRect);
    ASSERT_EQ(cells.size(), 6u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) {
            const Call& cell = cells[static_cast<std::size_t>(r * 2 + c)];
            const int top = 120 + r * kRow;
            EXPECT_EQ(cell.cell, (PaperRect{edges[c], top, edges[c + 1], top + kCellHeight}))
                << "row " << r << " column " << c;
            EXPECT_EQ(cell.x, edges[c] + kChar) << "indented by the width of \"a\"";
            EXPECT_EQ(cell.top, top + kEighth);
            EXPECT_EQ(cell.font, (PaperFont{"Arial", 35, 0, clBlack}));
        }
    EXPECT_TRUE(Only(p->surface.Calls(), Call::Lines).empty());
    EXPECT_TRUE(Only(p->surface.Calls(), Call::Text).empty());
}

TEST(PageLayout, PageNumbersOfOneBlock) {
    // With the page number at the bottom the footer block is 100 + 2 * (5 + 40) high, so 35 rows
    // fit a page: 100 rows make three pages.
    struct Case {
        std::string sep;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"", {"  1 ", "  2 ", "  3 "}},
        {"/", {"  1/3 ", "  2/3 ", "  3/3 "}},
        {" of ", {"  1 of 3 ", "  2 of 3 ", "  3 of 3 "}},
    };
    auto table = MakeTable(1, 100, CellName);
    for (const Case& k : cases) {
        SCOPED_TRACE("separator \"" + k.sep + "\"");
        TPrintsettings s = TPrintsettings::ReadDefaults();
        s.PageNr = ppBottomCenter;
        s.PageNumSep = k.sep;
        const auto p = Print(*table, s);
        ASSERT_EQ(p->counted, 3);
        ASSERT_EQ(p->printed, 3);
        const int footerTop = kH - 100 - kEighth - kLine;
        int nextRow = 0;
        for (int page = 1; page <= 3; ++page) {
            const std::string& t = k.texts[static_cast<std::size_t>(page - 1)];
            const int width = static_cast<int>(t.size()) * kChar;
            EXPECT_EQ(PageTexts(p->surface.PageCalls(page)),
                      (std::vector<Placed>{{t, (kW - width) / 2, footerTop}}));
            // Every row once, in order, 35 to a page.
            const auto texts = CellTexts(p->surface.PageCalls(page));
            ASSERT_EQ(texts.size(), page < 3 ? 35u : 30u);
            for (const std::string& cell : texts)
                EXPECT_EQ(cell, CellName(0, nextRow++));
        }
        EXPECT_EQ(nextRow, 100);
    }
}

TEST(PageLayout, TwoPagesAcrossByTwoDown) {
    // Six columns of 25 characters: 465 each with the spacing, four to a page width of 2000.
    auto table = MakeTable(6, 50, [](int c, int r) {
        std::string t = CellName(c, r);
        return t + Text(25 - static_cast<int>(t.size()), '.');
    });
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.PageNr = ppBottomCenter;
    s.PageNumSep = "/";
    const auto p = Print(*table, s);
    ASSERT_EQ(p->counted, 4);
    ASSERT_EQ(p->printed, 4);
    struct PageCase {
        std::string number;
        int firstCol, lastCol, firstRow, lastRow;
    };
    const PageCase pages[] = {
        {"1-1", 0, 3, 0, 34},
        {"2-1", 0, 3, 35, 49},
        {"1-2", 4, 5, 0, 34},
        {"2-2", 4, 5, 35, 49},
    };
    for (int page = 1; page <= 4; ++page) {
        const PageCase& k = pages[page - 1];
        SCOPED_TRACE("page " + std::to_string(page));
        const auto calls = p->surface.PageCalls(page);
        const auto texts = PageTexts(calls);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "  " + k.number + " ");
        std::vector<std::string> expected;
        for (int r = k.firstRow; r <= k.lastRow; ++r)
            for (int c = k.firstCol; c <= k.lastCol; ++c) {
                std::string t = CellName(c, r);
                expected.push_back(t + Text(25 - static_cast<int>(t.size()), '.'));
            }
        EXPECT_EQ(CellTexts(calls), expected);
    }
}

TEST(PageLayout, AColumnWiderThanThePageGetsAPageOfItsOwn) {
    // Column 1 alone is 200 characters (3400) wide; the last column is wide too.
    auto table = MakeTable(4, 2, [](int c, int) {
        return c == 1 ? Text(200, 'w') : c == 3 ? Text(150, 'z') : Text(2, char('a' + c));
    });
    const auto p = Print(*table, TPrintsettings::ReadDefaults());
    ASSERT_EQ(p->printed, 4);
    const std::vector<std::vector<std::string>> perPage = {{"aa", "aa"},
                                                           {Text(200, 'w'), Text(200, 'w')},
                                                           {"cc", "cc"},
                                                           {Text(150, 'z'), Text(150, 'z')}};
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(CellTexts(p->surface.PageCalls(page)),
                  perPage[static_cast<std::size_t>(page - 1)])
            << "page " << page;
    // Too wide to centre: it starts at the edge of the printable area and runs past its end,
    // where the device cuts it.
    const auto wide = Only(p->surface.PageCalls(2), Call::TextInRect);
    EXPECT_EQ(wide[0].cell.left, 0);
    EXPECT_EQ(wide[0].cell.right, 200 * kChar + kSpacing);
}

TEST(PageLayout, FitToPageModes) {
    // Narrow: 68 and 136 wide (T - V = 204); wide: four columns of 1020 (T - V = 4080).
    auto narrow = MakeTable(2, 3, [](int c, int) { return c == 0 ? Text(4) : Text(8); });
    auto wide = MakeTable(4, 3, [](int, int) { return Text(60); });
    const double grow = (kW - 200 - 80) / 204.0;
    const double shrink = (kW - 200 - 160) / 4080.0;
    struct Case {
        const char* name;
        TFitToPage mode;
        const ReportTable* table;
        int leftSize;
        double factor;
    };
    const Case cases[] = {
        {"never", fpNever, narrow.get(), 100, 1.0},
        {"always grows", fpAlways, narrow.get(), 100, grow},
        {"always shrinks", fpAlways, wide.get(), 100, shrink},
        {"grow grows", fpGrow, narrow.get(), 100, grow},
        {"grow never shrinks", fpGrow, wide.get(), 100, 1.0},
        {"shrink shrinks", fpShrink, wide.get(), 100, shrink},
        {"shrink never grows", fpShrink, narrow.get(), 100, 1.0},
        {"custom stands", fpCustom, wide.get(), 100, shrink},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TPrintsettings s = TPrintsettings::ReadDefaults();
        s.FitToPage = k.mode;
        s.LeftSize = k.leftSize;
        const auto p = Print(*k.table, s);
        EXPECT_DOUBLE_EQ(p->fitFactor, k.factor);
        const int natural = k.table == narrow.get() ? 68 : 1020;
        EXPECT_EQ(p->widths[0], static_cast<int>(natural * k.factor));
        const auto cells = Only(p->surface.Calls(), Call::TextInRect);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells[0].font.height, static_cast<int>(10 * 254.0 / 72.0 * k.factor));
        if (k.mode != fpNever && k.factor != 1.0) {
            // The columns fill the width between the margins and fit one page.
            EXPECT_EQ(p->printed, 1);
            int right = 0;
            for (const Call& c : cells)
                right = std::max(right, c.cell.right);
            EXPECT_LE(right, kW - 100);
            EXPECT_GE(right, kW - 100 - 4);
        }
    }
}

TEST(PageLayout, AGrownTableKeepsItsRowsClearOfTheFooter) {
    auto table = MakeTable(2, 60, [](int c, int r) { return c == 0 ? CellName(c, r) : Text(3); });
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.FitToPage = fpAlways;
    s.PageNr = ppBottomCenter;
    const auto p = Print(*table, s);
    ASSERT_GT(p->fitFactor, 2.0);
    const int footerTop = kH - 100 - kEighth - kLine;
    int rows = 0;
    for (int page = 1; page <= p->printed; ++page)
        for (const Call& c : Only(p->surface.PageCalls(page), Call::TextInRect)) {
            EXPECT_LE(c.cell.bottom, footerTop) << "page " << page << " " << c.text;
            rows += c.text.rfind("c0r", 0) == 0;
        }
    EXPECT_EQ(rows, 60);
    EXPECT_EQ(p->printed, p->counted);
}

TEST(PageLayout, WidthsFromTheScreenAndFixedSizes) {
    ReportTableSettings ts;
    ts.colCount = 3;
    ts.rowCount = 2;
    ts.colWidths = {64, 64, 100};
    ts.columnHeaders.clear();
    ReportTable table(ts);
    table.SetCell(0, 1, Text(50));
    struct Case {
        const char* name;
        std::function<void(TPrintsettings&)> set;
        std::vector<int> widths;
        int spacing;
        int cellHeight;
    };
    const Case cases[] = {
        // round(60 * 254 / 96) = round(158.75); round(96 * 254 / 96) = 254.
        {"auto size clear",
         [](TPrintsettings& s) { s.NoAutoSize = true; },
         {159, 159, 254},
         kSpacing,
         kCellHeight},
        {"fixed width and height",
         [](TPrintsettings& s) {
             s.UseFixedWidth = true;
             s.FixedWidth = 300;
             s.UseFixedHeight = true;
             s.FixedHeight = 80;
         },
         {300, 300, 300},
         0,
         80 + 10 + 2 * kEighth},
        // Too small for the font, a fixed size gives way to the measured one.
        {"fixed sizes of 0",
         [](TPrintsettings& s) {
             s.UseFixedWidth = true;
             s.UseFixedHeight = true;
         },
         {50 * kChar, 0, 0},
         kSpacing,
         kCellHeight},
        {"fixed width narrower than a W after the indent",
         [](TPrintsettings& s) {
             s.UseFixedWidth = true;
             s.FixedWidth = 2 * kChar - 1;
         },
         {50 * kChar, 0, 0},
         kSpacing,
         kCellHeight},
        {"fixed width that shows a W",
         [](TPrintsettings& s) {
             s.UseFixedWidth = true;
             s.FixedWidth = 2 * kChar;
         },
         {2 * kChar, 2 * kChar, 2 * kChar},
         0,
         kCellHeight},
        {"fixed height lower than a line",
         [](TPrintsettings& s) {
             s.UseFixedHeight = true;
             s.FixedHeight = kLine - 1;
         },
         {50 * kChar, 0, 0},
         kSpacing,
         kCellHeight},
        {"fixed height of a line and a bit",
         [](TPrintsettings& s) {
             s.UseFixedHeight = true;
             s.FixedHeight = kLine + 1;
         },
         {50 * kChar, 0, 0},
         kSpacing,
         kLine + 1 + 5 + 2 * kEighth},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TPrintsettings s = TPrintsettings::ReadDefaults();
        s.Centered = false;
        k.set(s);
        const auto p = Print(table, s);
        EXPECT_EQ(p->widths, k.widths);
        const auto cells = Only(p->surface.Calls(), Call::TextInRect);
        ASSERT_EQ(cells.size(), 6u);
        int left = 100;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(cells[static_cast<std::size_t>(c)].cell.left, left);
            left += k.widths[static_cast<std::size_t>(c)] + k.spacing;
        }
        EXPECT_EQ(cells[0].cell.bottom - cells[0].cell.top, k.cellHeight);
        EXPECT_EQ(cells[3].cell.top - cells[0].cell.top, k.cellHeight + 20);
    }
}

TEST(PageLayout, HeaderAndFooterTexts) {
    auto table = MakeTable(1, 2, CellName);
    const auto right = [](const std::string& t) {
        return kW - static_cast<int>(t.size()) * kChar - 100 - 20;
    };
    const auto centre = [](const std::string& t) {
        return (kW - static_cast<int>(t.size()) * kChar) / 2;
    };
    const int footerTop = kH - 100 - kEighth - kLine;
    RegionalSettings dashes = RegionalSettings::UnitedStates();
    dashes.dateSeparator = '-';
    dashes.timeSeparator = '.';
    struct Case {
        const char* name;
        std::function<void(TPrintsettings&)> set;
        RegionalSettings regional;
        std::vector<Placed> texts;
        int tableTop;
    };
    const Case cases[] = {
        {"time top left",
         [](TPrintsettings& s) { s.Time = ppTopLeft; },
         RegionalSettings::UnitedStates(),
         {{"14:07 ", 100, 100}},
         100 + kEighth + kLine + 20},
        {"date top right",
         [](TPrintsettings& s) {
             s.Date = ppTopRight;
             s.DateFormat = "dd/mm/yyyy";
         },
         RegionalSettings::UnitedStates(),
         {{" 05/03/2026", right(" 05/03/2026"), 100}},
         165},
        {"separators of the regional settings",
         [](TPrintsettings& s) {
             s.Time = ppTopLeft;
             s.Date = ppTopRight;
             s.DateFormat = "dd/mm/yyyy";
         },
         dashes,
         {{"14.07 ", 100, 100}, {" 05-03-2026", right(" 05-03-2026"), 100}},
         165},
        {"empty date format",
         [](TPrintsettings& s) { s.Date = ppTopCenter; },
         RegionalSettings::UnitedStates(),
         {{" 3/5/2026 2:07:00 PM", centre(" 3/5/2026 2:07:00 PM"), 100}},
         165},
        {"title of three lines top centre",
         [](TPrintsettings& s) {
             s.Title = ppTopCenter;
             s.TitleLines = {"Alpha", "Beta", "Gamma"};
         },
         RegionalSettings::UnitedStates(),
         {{" Alpha", centre(" Alpha"), 100},
          {"Beta", centre("Beta"), 100 + kLine},
          {"Gamma", centre("Gamma"), 100 + 2 * kLine}},
         100 + kEighth + 3 * kLine + 20},
        {"title text before the first line, in the footer, growing upwards",
         [](TPrintsettings& s) {
             s.Title = ppBottomLeft;
             s.TitleText = "Report";
             s.TitleLines = {"Alpha", "Beta"};
         },
         RegionalSettings::UnitedStates(),
         {{"Report ", 100, footerTop - kLine}, {"Beta", 100, footerTop}},
         120},
        {"items gathered at the left read right to left",
         [](TPrintsettings& s) {
             s.Time = ppBottomLeft;
             s.Date = ppBottomLeft;
             s.DateFormat = "dd/mm/yyyy";
             s.PageNr = ppBottomLeft;
             s.PagePrefix = "page";
         },
         RegionalSettings::UnitedStates(),
         {{"page 1  05/03/2026 14:07 ", 100, footerTop}},
         120},
        {"items gathered elsewhere read left to right",
         [](TPrintsettings& s) {
             s.Time = ppBottomRight;
             s.PageNr = ppBottomRight;
             s.PagePrefix = "page";
             s.PageSuffix = "end";
             s.Title = ppBottomRight;
             s.TitleText = "T";
         },
         RegionalSettings::UnitedStates(),
         {{" 14:07 page 1 end T", right(" 14:07 page 1 end T"), footerTop}},
         120},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TPrintsettings s = TPrintsettings::ReadDefaults();
        k.set(s);
        PrintEnvironment env = FixedEnvironment();
        env.regional = k.regional;
        const auto p = Print(*table, s, env);
        EXPECT_EQ(PageTexts(p->surface.Calls()), k.texts);
        const auto cells = Only(p->surface.Calls(), Call::TextInRect);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells[0].cell.top, k.tableTop);
        for (const Call& c : Only(p->surface.Calls(), Call::Text))
            EXPECT_EQ(c.font, (PaperFont{"Arial", 35, 0, clBlack}));
    }
}

TEST(PageLayout, TheClockIsReadAsEachPageStarts) {
    auto table = MakeTable(1, 80, CellName);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.Time = ppTopLeft;
    PrintEnvironment env = FixedEnvironment();
    int minutes = 0;
    env.clock = [&minutes] { return PrintMoment() + (minutes++) / 1440.0; };
    const auto p = Print(*table, s, env);
    ASSERT_EQ(p->printed, 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(PageTexts(p->surface.PageCalls(page)).at(0).text,
                  "14:0" + std::to_string(6 + page) + " ");
}

TEST(PageLayout, LinesOfEachBorderKind) {
    // Two columns (68 and 136 wide) and three rows, centred: edges 908, 1016, 1192; rows at 120,
    // 195, 270; the last ends at 345, so the bottom line is at 345 - 5 / 2.
    auto table = MakeTable(2, 3, [](int c, int) { return c == 0 ? Text(4) : Text(8); });
    const int l = 908, m = 1016, r = 1192, top = 120, bottom = 343;
    using Lines = std::vector<std::vector<PaperPoint>>;
    const Lines rowLines = {{{l, 120}, {r, 120}}, {{l, 195}, {r, 195}}, {{l, 270}, {r, 270}}};
    const Lines frame = {{{l, top}, {r, top}, {r, bottom}, {l, bottom}, {l, top}}};
    const Lines bottomLine = {{{l, bottom}, {r, bottom}}};
    const Lines columns = {
        {{l, top}, {l, bottom}}, {{m, top}, {m, bottom}}, {{r, top}, {r, bottom}}};
    const auto join = [](std::initializer_list<Lines> parts) {
        Lines out;
        for (const Lines& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        TPrintBorders borders;
        Lines lines;
        int width;
    };
    const Case cases[] = {
        {pbNoborder, {}, 2},
        {pbSingle, join({rowLines, bottomLine, columns}), 2},
        {pbDouble, join({rowLines, bottomLine, columns}), 10},
        {pbVertical, columns, 2},
        {pbHorizontal, join({rowLines, bottomLine}), 2},
        {pbAround, frame, 2},
        {pbAroundVertical, join({frame, columns}), 2},
        {pbAroundHorizontal, join({rowLines, frame, bottomLine}), 2},
        {pbCustom, {}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("borders " + std::to_string(k.borders));
        TPrintsettings s = TPrintsettings::ReadDefaults();
        s.Borders = k.borders;
        s.BorderStyle = psDash;
        const auto p = Print(*table, s);
        Lines drawn;
        for (const Call& c : Only(p->surface.Calls(), Call::Lines)) {
            drawn.push_back(c.points);
            EXPECT_EQ(c.pen, (PaperPen{clBlack, psDash, k.width}));
        }
        EXPECT_EQ(drawn, k.lines);
    }
}

TEST(PageLayout, HiddenColumnsCloseUp) {
    auto table = MakeTable(4, 2, [](int c, int) { return Text(2 + 2 * c, char('a' + c)); });
    table->ConcealColumn(1);
    table->ConcealColumn(2);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.Centered = false;
    const auto p = Print(*table, s);
    const auto cells = Only(p->surface.Calls(), Call::TextInRect);
    ASSERT_EQ(CellTexts(cells), (std::vector<std::string>{"aa", "dddddddd", "aa", "dddddddd"}));
    EXPECT_EQ(cells[0].cell, (PaperRect{100, 120, 100 + 34 + kSpacing, 120 + kCellHeight}));
    EXPECT_EQ(cells[1].cell.left, cells[0].cell.right);
    EXPECT_EQ(cells[1].cell.right, cells[1].cell.left + 8 * kChar + kSpacing);
}

TEST(PageLayout, FixedRowsAndColumnsRepeated) {
    auto table = MakeTable(6, 50, [](int c, int r) {
        std::string t = CellName(c, r);
        return t + Text(25 - static_cast<int>(t.size()), '.');
    });
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.RepeatFixedRows = true;
    s.RepeatFixedCols = true;
    s.Borders = pbVertical;
    const auto p = Print(*table, s);
    ASSERT_EQ(p->printed, 4);
    const auto firstTexts = [&](int page, std::size_t n) {
        auto texts = CellTexts(p->surface.PageCalls(page));
        texts.resize(std::min(n, texts.size()));
        for (std::string& t : texts)
            t = t.substr(0, t.find('.'));
        return texts;
    };
    using Texts = std::vector<std::string>;
    // Block 1 holds the fixed column itself; a later page of it repeats the header row.
    EXPECT_EQ(firstTexts(2, 8),
              (Texts{"c0r0", "c1r0", "c2r0", "c3r0", "c0r36", "c1r36", "c2r36", "c3r36"}));
    // Block 2 repeats the fixed column before its own and starts with the header row as usual.
    EXPECT_EQ(firstTexts(3, 6), (Texts{"c0r0", "c4r0", "c5r0", "c0r1", "c4r1", "c5r1"}));
    EXPECT_EQ(firstTexts(4, 6), (Texts{"c0r0", "c4r0", "c5r0", "c0r36", "c4r36", "c5r36"}));

    // Centred as one: fixed column 465, block 930 wide, so the table starts at (2100 - 1395) / 2,
    // and the fixed column ends where the block begins.
    const auto cells = Only(p->surface.PageCalls(3), Call::TextInRect);
    const int start = (kW - 3 * 465) / 2;
    EXPECT_EQ(cells[0].cell.left, start);
    EXPECT_EQ(cells[0].cell.right, start + 465);
    EXPECT_EQ(cells[1].cell.left, start + 465);
    EXPECT_EQ(cells[2].cell.right, start + 3 * 465);
    std::vector<int> xs;
    for (const Call& c : Only(p->surface.PageCalls(3), Call::Lines))
        xs.push_back(c.points[0].x);
    EXPECT_EQ(xs, (std::vector<int>{start, start + 465, start + 930, start + 1395}));
}

TEST(PageLayout, AnUncentredBlockStaysOnThePaper) {
    // Four columns of 27 characters: 499 each with the spacing, 1996 together.
    auto table = MakeTable(4, 2, [](int, int) { return Text(27); });
    struct Case {
        int leftSize, rightSize;
        std::vector<int> blockStarts; // the first cell's left edge on each page
    };
    const Case cases[] = {
        // Within W - RightSize by the widths alone; it ends at 2096, past 2000 but on the paper.
        {100, 100, {100}},
        // Would end at 2296, off the paper: the last column goes to a block of its own.
        {300, 100, {300, 300}},
        {150, 50, {150, 150}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("left " + std::to_string(k.leftSize));
        TPrintsettings s = TPrintsettings::ReadDefaults();
        s.Centered = false;
        s.LeftSize = k.leftSize;
        s.RightSize = k.rightSize;
        const auto p = Print(*table, s);
        ASSERT_EQ(p->printed, static_cast<int>(k.blockStarts.size()));
        for (int page = 1; page <= p->printed; ++page) {
            const auto cells = Only(p->surface.PageCalls(page), Call::TextInRect);
            EXPECT_EQ(cells.front().cell.left, k.blockStarts[static_cast<std::size_t>(page - 1)]);
            for (const Call& c : cells)
                EXPECT_LE(c.cell.right, kW);
        }
    }
}

TEST(PageLayout, AFailedNewPageEndsTheLayout) {
    auto table = MakeTable(1, 100, CellName);
    PageLayout layout(*table, TPrintsettings::ReadDefaults(), FixedEnvironment());
    RecordingSurface counting;
    const int pages = layout.LayoutPages(counting, LayoutMode::CountPass, -1);
    ASSERT_EQ(pages, 3);
    RecordingSurface failing;
    failing.FailNewPage(2);
    EXPECT_THROW(layout.LayoutPages(failing, LayoutMode::PrintPass, pages), EPrintError);
    EXPECT_EQ(failing.Pages(), 2);
    // Nothing is drawn after the refused page.
    EXPECT_EQ(failing.PageCalls(3).size(), 0u);
    EXPECT_EQ(CellTexts(failing.Calls()).back(), CellName(0, 71));
}

// A cell prints its first line, whatever ends it, and its column is as wide as that line.
TEST(PageLayout, ACellPrintsUpToItsFirstLineBreak) {
    const std::pair<std::string, std::string> cases[] = {
        {"First line\nsecond line", "First line"},
        {"First line\r\nsecond line", "First line"},
        {"First line\rsecond line", "First line"},
        {"one\n\rtwo", "one"},
        {"\nafter a break", ""},
        {"no break at all", "no break at all"},
    };
    for (const auto& [text, printed] : cases) {
        SCOPED_TRACE(text);
        auto table = MakeTable(1, 2, [&](int, int r) { return r == 0 ? std::string("h") : text; });
        const auto p = Print(*table, TPrintsettings::ReadDefaults());
        EXPECT_EQ(CellTexts(p->surface.Calls()), (std::vector<std::string>{"h", printed}));
        const int chars = std::max(1, static_cast<int>(printed.size()));
        EXPECT_EQ(p->widths, std::vector<int>{chars * kChar});
    }
}

// Markup prints as the grid shows it, in its styles and without its tags: its first line, which
// a BR or a line break of the text ends. Other texts with "<" are plain.
TEST(PageLayout, AMarkupCellPrintsItsFirstLineInItsStyles) {
    markup::Style bold, italic;
    bold.bold = true;
    italic.italic = true;
    using Runs = std::vector<markup::Run>;
    const std::pair<std::string, Runs> cases[] = {
        {"Plain <b>bold</b> rest", {{"Plain ", {}}, {"bold", bold}, {" rest", {}}}},
        {"<B>one</B><BR>two", {{"one", bold}}},
        {"<b>First line</b>\nsecond line", {{"First line", bold}}},
        {"<I>a</I>\r\nb", {{"a", italic}}},
        {"<B>bold &amp; more", {{"bold & more", bold}}},
    };
    for (const auto& [text, runs] : cases) {
        SCOPED_TRACE(text);
        auto table = MakeTable(2, 2, [&](int c, int r) {
            return r == 0 ? std::string("h") : c == 0 ? text : "<bobby>";
        });
        const auto p = Print(*table, TPrintsettings::ReadDefaults());
        EXPECT_EQ(CellTexts(p->surface.Calls()), (std::vector<std::string>{"h", "h", "<bobby>"}));
        const auto marked = Only(p->surface.Calls(), Call::MarkupInRect);
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_EQ(marked[0].markup.runs, runs);
        EXPECT_EQ(marked[0].font, (PaperFont{"Arial", 35, 0, clBlack}));
        // Placed as a plain cell of its row and column would be.
        const auto plain = Only(p->surface.Calls(), Call::TextInRect);
        EXPECT_EQ(marked[0].cell.left, plain[0].cell.left);
        EXPECT_EQ(marked[0].cell.top, plain[2].cell.top);
        EXPECT_EQ(marked[0].x, marked[0].cell.left + kChar);
        EXPECT_EQ(marked[0].top, plain[2].top);
        EXPECT_EQ(p->widths[0], static_cast<int>(marked[0].text.size()) * kChar)
            << "measured without its tags";
    }
}

namespace {

std::string Describe(const Call& c) {
    std::ostringstream os;
    os << c.kind << " at " << c.x << "," << c.top << " in " << c.cell.left << "," << c.cell.top
       << "," << c.cell.right << "," << c.cell.bottom << " \"" << c.text << "\" " << c.font.name
       << "/" << c.font.height << "/" << c.font.style << "/" << c.font.color << " pen "
       << c.pen.color << "/" << c.pen.style << "/" << c.pen.width;
    for (const PaperPoint& p : c.points)
        os << " " << p.x << "," << p.depth;
    return os.str();
}

std::vector<std::string> Described(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls)
        out.push_back(Describe(c));
    return out;
}

} // namespace

TEST(PageLayout, APageDrawnAloneIsThePagePrinted) {
    auto wide = MakeTable(6, 50, [](int c, int r) {
        std::string t = CellName(c, r);
        return t + Text(25 - static_cast<int>(t.size()), '.');
    });
    auto narrow = MakeTable(2, 100, CellName);
    struct Case {
        const char* name;
        const ReportTable& table;
        std::function<void(TPrintsettings&)> set;
    };
    const Case cases[] = {
        {"page numbers of one block, date, time, two title lines, single borders", *narrow,
         [](TPrintsettings& s) {
             s.PageNr = ppBottomCenter;
             s.PageNumSep = "/";
             s.Date = ppTopRight;
             s.DateFormat = "dd/mm/yyyy";
             s.Time = ppTopLeft;
             s.Title = ppTopCenter;
             s.TitleLines = {"Members", "of Staff"};
             s.Borders = pbSingle;
         }},
        {"blocks across with repeated fixed rows and columns", *wide,
         [](TPrintsettings& s) {
             s.PageNr = ppBottomRight;
             s.RepeatFixedRows = true;
             s.RepeatFixedCols = true;
             s.Borders = pbAroundVertical;
         }},
        {"grown to the page, uncentred, titles at the bottom", *narrow,
         [](TPrintsettings& s) {
             s.FitToPage = fpGrow;
             s.Centered = false;
             s.Title = ppBottomLeft;
             s.TitleLines = {"Members", "of Staff"};
             s.Borders = pbDouble;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TPrintsettings s = TPrintsettings::ReadDefaults();
        k.set(s);
        const auto printed = Print(k.table, s);
        ASSERT_GE(printed->printed, 2);
        // Laid out once without drawing; the pages drawn one by one, last first.
        PageLayout layout(k.table, s, FixedEnvironment());
        RecordingSurface counting;
        ASSERT_EQ(layout.LayoutPages(counting, LayoutMode::CountPass, -1), printed->printed);
        for (int page = printed->printed; page >= 1; --page) {
            SCOPED_TRACE("page " + std::to_string(page));
            RecordingSurface one;
            layout.DrawPage(one, page, printed->printed);
            EXPECT_EQ(one.Pages(), 1) << "no page is started";
            EXPECT_EQ(Described(one.Calls()), Described(printed->surface.PageCalls(page)));
        }
    }
}

TEST(PageLayout, ProgressTellsTheCellsMeasuredAndThePagesStarted) {
    auto table = MakeTable(3, 10'000, CellName);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    PageLayout layout(*table, s, FixedEnvironment());
    std::vector<long long> measured;
    std::vector<int> started;
    layout.SetProgress({[&](long long done, long long total) {
                            EXPECT_EQ(total, 30'000);
                            measured.push_back(done);
                        },
                        [&](int page) { started.push_back(page); }});
    RecordingSurface counting;
    const int pages = layout.LayoutPages(counting, LayoutMode::CountPass, -1);
    EXPECT_TRUE(started.empty()) << "counting starts no pages";
    // From the start, rising, several times a column.
    ASSERT_GE(measured.size(), 6u);
    EXPECT_EQ(measured.front(), 0);
    EXPECT_TRUE(std::is_sorted(measured.begin(), measured.end()));
    EXPECT_LT(measured.back(), 30'000);

    RecordingSurface printing;
    ASSERT_EQ(layout.LayoutPages(printing, LayoutMode::PrintPass, pages), pages);
    std::vector<int> all(static_cast<std::size_t>(pages));
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(started, all);

    // What the progress throws ends the layout before the page it was told of.
    struct Stop {};
    layout.SetProgress({{}, [](int page) {
                            if (page == 3)
                                throw Stop{};
                        }});
    RecordingSurface stopped;
    EXPECT_THROW(layout.LayoutPages(stopped, LayoutMode::PrintPass, pages), Stop);
    EXPECT_EQ(stopped.Pages(), 3);
    EXPECT_TRUE(stopped.PageCalls(3).empty());
}
