// The page layout with settings and texts that do not fit the paper: sizes too small for the
// font, no room for the table, header and footer texts that would collide, repeated columns
// that would push the next one off, cells of megabytes.
#include "print/LayoutFixtures.h"

#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kolmaro;
using namespace kolmaro::testing;

TEST(PageLayout, SettingsThatLeaveNoRoomStopBeforeAnyPage) {
    auto table = MakeTable(3, 41, CellName);
    // Without header texts the table starts at HeaderSize + 20 and must start a row's text
    // (40) above the footer block (100 + 5 + 40).
    const int lastHeader = kH - 145 - 20 - kLine;
    // The narrowest column shows a W after the indent: 17 + 17, and the spacing of 40.
    const int lastLeft = kW - 100 - (2 * kChar + kSpacing);
    struct Case {
        const char* name;
        std::function<void(TPrintsettings&)> set;
        bool room;
    };
    const Case cases[] = {
        {"a header margin of half a metre", [](TPrintsettings& s) { s.HeaderSize = 5000; }, false},
        {"all four margins at 20 cm",
         [](TPrintsettings& s) { s.LeftSize = s.RightSize = s.HeaderSize = s.FooterSize = 2000; },
         false},
        {"a cell font of 1000 points", [](TPrintsettings& s) { s.Font.Size = 1000; }, false},
        {"a footer font of 1000 points under the page number",
         [](TPrintsettings& s) {
             s.FooterFont.Size = 1000;
             s.PageNr = ppBottomCenter;
         },
         false},
        {"a top margin beyond the paper under the time",
         [](TPrintsettings& s) {
             s.HeaderSize = kH + 30;
             s.Time = ppTopLeft;
         },
         false},
        {"side margins wider than the page, fitted",
         [](TPrintsettings& s) {
             s.LeftSize = kW;
             s.FitToPage = fpAlways;
         },
         false},
        {"room for one row", [&](TPrintsettings& s) { s.HeaderSize = lastHeader; }, true},
        {"a tenth of a millimetre short of a row",
         [&](TPrintsettings& s) { s.HeaderSize = lastHeader + 1; }, false},
        {"room for the repeated title row but none for a row after it",
         [&](TPrintsettings& s) {
             s.HeaderSize = lastHeader;
             s.RepeatFixedRows = true;
         },
         false},
        {"room for the narrowest column",
         [&](TPrintsettings& s) {
             s.Centered = false;
             s.LeftSize = lastLeft;
         },
         true},
        {"a tenth of a millimetre short of a column",
         [&](TPrintsettings& s) {
             s.Centered = false;
             s.LeftSize = lastLeft + 1;
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TPrintsettings s = TPrintsettings::ReadDefaults();
        k.set(s);
        if (k.room) {
            const auto p = Print(*table, s);
            EXPECT_EQ(p->printed, p->counted);
            std::vector<std::string> firstColumn;
            for (const std::string& text : CellTexts(p->surface.Calls()))
                if (text.rfind("c0r", 0) == 0)
                    firstColumn.push_back(text);
            EXPECT_EQ(firstColumn.size(), 41u) << "every row once";
            continue;
        }
        PageLayout layout(*table, s, FixedEnvironment());
        for (const LayoutMode mode : {LayoutMode::CountPass, LayoutMode::PrintPass}) {
            RecordingSurface surface;
            try {
                layout.LayoutPages(surface, mode, mode == LayoutMode::CountPass ? -1 : 1);
                ADD_FAILURE() << "no error";
            } catch (const EPrintError& e) {
                EXPECT_STREQ(e.what(),
                             "The print settings leave no room for the table on the page.");
            }
            EXPECT_TRUE(surface.Calls().empty()) << "nothing drawn, no page started";
        }
    }
}

namespace {

// Whether two texts drawn on one page share some of the paper, at the recording surface's
// metrics.
bool Overlap(const Call& a, const Call& b) {
    const int aw = static_cast<int>(a.text.size()) * RecordingSurface::CharWidth(a.font);
    const int bw = static_cast<int>(b.text.size()) * RecordingSurface::CharWidth(b.font);
    const int ah = RecordingSurface::LineHeight(a.font);
    const int bh = RecordingSurface::LineHeight(b.font);
    return a.x < b.x + bw && b.x < a.x + aw && a.top < b.top + bh && b.top < a.top + ah;
}

// Every header and footer text of every page lies on the paper, apart from the others and from
// the table's cells.
void ExpectTextsClear(const RecordingSurface& surface, int pages) {
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto calls = surface.PageCalls(page);
        const auto texts = Only(calls, Call::Text);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Call& t = texts[i];
            const int width = static_cast<int>(t.text.size()) * RecordingSurface::CharWidth(t.font);
            EXPECT_GE(t.x, 0) << t.text;
            EXPECT_LE(t.x + width, kW) << t.text;
            EXPECT_GE(t.top, 0) << t.text;
            EXPECT_LE(t.top + RecordingSurface::LineHeight(t.font), kH) << t.text;
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(Overlap(t, texts[j])) << t.text << " / " << texts[j].text;
            for (const Call& cell : Only(calls, Call::TextInRect))
                EXPECT_TRUE(t.top + RecordingSurface::LineHeight(t.font) <= cell.cell.top ||
                            t.top >= cell.cell.bottom)
                    << t.text << " / " << cell.text;
        }
    }
}

} // namespace

TEST(PageLayout, HeaderAndFooterTextsKeepApartAndOnThePaper) {
    auto table = MakeTable(1, 60, CellName);
    const std::string date = " 05/03/2026";
    const int dateX = kW - static_cast<int>(date.size()) * kChar - 100 - 20;
    const int footerTop = kH - 100 - kEighth - kLine;
    const std::string ellipsis = "\xe2\x80\xa6"; // three bytes, so three characters wide here
    // 100 letters and the blank before them: centred they would reach past the date's start.
    const std::string title = Text(100, 't');
    const int titleX = (kW - 101 * kChar) / 2;
    std::vector<std::string> manyLines;
    for (int k = 1; k <= 100'000; ++k)
        manyLines.push_back("Line " + std::to_string(k));
    struct Case {
        const char* name;
        std::function<void(TPrintsettings&)> set;
        std::vector<Placed> texts; // on page 1
        int tableTop;
    };
    const Case cases[] = {
        {"a title too wide beside the date takes a line of its own",
         [&](TPrintsettings& s) {
             s.Date = ppTopRight;
             s.DateFormat = "dd/mm/yyyy";
             s.Title = ppTopCenter;
             s.TitleText = title;
         },
         {{date, dateX, 100}, {" " + title, titleX, 100 + kLine}},
         100 + kEighth + 2 * kLine + 20},
        {"its further lines follow it",
         [&](TPrintsettings& s) {
             s.Date = ppTopRight;
             s.DateFormat = "dd/mm/yyyy";
             s.Title = ppTopCenter;
             s.TitleText = title;
             s.TitleLines = {"first", "second"};
         },
         {{date, dateX, 100},
          {" " + title, titleX, 100 + kLine},
          {"second", (kW - 6 * kChar) / 2, 100 + 2 * kLine}},
         100 + kEighth + 3 * kLine + 20},
        {"a text wider than the paper is cut at its edge",
         [&](TPrintsettings& s) {
             s.Title = ppBottomLeft;
             s.TitleText = Text(200, 'w');
         },
         // From the left margin to the paper's edge: 2000 wide, 114 letters and the ellipsis.
         {{Text(114, 'w') + ellipsis, 100, footerTop}},
         120},
        {"of two items the later gives way",
         [&](TPrintsettings& s) {
             s.PageNr = ppTopLeft;
             s.PagePrefix = Text(110, 'p');
             s.Date = ppTopRight;
             s.DateFormat = "dd/mm/yyyy";
         },
         {{Text(110, 'p') + " 1  ", 100, 100}, {date, dateX, 100 + kLine}},
         100 + kEighth + 2 * kLine + 20},
        {"a bottom title grows upwards from the footer line",
         [&](TPrintsettings& s) {
             s.PageNr = ppBottomRight;
             s.Title = ppBottomCenter;
             s.TitleLines = {"Alpha", "Beta", "Gamma", "Delta"};
         },
         {{" Alpha", (kW - 6 * kChar) / 2, footerTop - 3 * kLine},
          {"Beta", (kW - 4 * kChar) / 2, footerTop - 2 * kLine},
          {"Gamma", (kW - 5 * kChar) / 2, footerTop - kLine},
          {"  1 ", kW - 4 * kChar - 120, footerTop},
          {"Delta", (kW - 5 * kChar) / 2, footerTop}},
         120},
        {"title lines past half the page are left out, and a line says how many",
         [&](TPrintsettings& s) {
             s.Title = ppTopLeft;
             s.TitleLines = manyLines;
         },
         {}, // checked below
         100 + kEighth + 37 * kLine + 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TPrintsettings s = TPrintsettings::ReadDefaults();
        k.set(s);
        const auto p = Print(*table, s);
        EXPECT_EQ(p->printed, p->counted);
        ExpectTextsClear(p->surface, p->printed);
        const auto texts = PageTexts(p->surface.PageCalls(1));
        if (!k.texts.empty()) {
            EXPECT_EQ(texts, k.texts);
        } else {
            // Half the page holds 37 lines: 36 title lines and the note.
            ASSERT_EQ(texts.size(), 37u);
            EXPECT_EQ(texts[0].text, "Line 1 ");
            EXPECT_EQ(texts[35].text, "Line 36");
            EXPECT_EQ(texts[36], (Placed{ellipsis + " [99964 more title lines not printed]", 100,
                                         100 + 36 * kLine}));
        }
        const auto cells = Only(p->surface.Calls(), Call::TextInRect);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells[0].cell.top, k.tableTop);
    }
}

TEST(PageLayout, PageNumbersThatGrowADigitKeepTheCountTrue) {
    // A centred title that clears a one-digit page number at the top right, but not a two-digit
    // one: counting must learn that the title needs a line of its own, and so a page more.
    auto table = MakeTable(1, 420, CellName);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.PageNr = ppTopRight;
    s.PageNumSep = "/";
    s.Title = ppTopCenter;
    // "  8/8 " starts at 2100 - 102 - 120 = 1878 and "  88/88 " at 1844; the title of 97
    // characters (1649) centred at 225 ends at 1874.
    s.TitleText = Text(96, 't');
    // The table starts at 196 below a header line, 35 rows a page; at 236 below two, 34.
    s.HeaderSize = 131;
    const auto p = Print(*table, s);
    EXPECT_EQ(p->counted, 13);
    EXPECT_EQ(p->printed, 13);
    ExpectTextsClear(p->surface, p->printed);
    EXPECT_EQ(PageTexts(p->surface.PageCalls(1)).at(1),
              (Placed{" " + Text(96, 't'), 225, 131 + kLine}));
    const std::string last = std::to_string(p->printed);
    bool numbered = false;
    for (const Placed& t : PageTexts(p->surface.PageCalls(p->printed)))
        numbered = numbered || t.text == "  " + last + "/" + last + " ";
    EXPECT_TRUE(numbered);
}

TEST(PageLayout, RepeatedFixedColumnsGiveWayToAColumnTheyWouldPushOffThePaper) {
    // 465 wide with the spacing, but column 2 is 1740: alone it fits the 2000 between the
    // margins, after the repeated column 0 it would not.
    const auto cell = [](int c, int r) {
        std::string t = CellName(c, r);
        return t + Text((c == 2 ? 100 : 25) - static_cast<int>(t.size()), '.');
    };
    auto table = MakeTable(4, 3, cell);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.RepeatFixedCols = true;
    s.Borders = pbVertical;
    const auto p = Print(*table, s);
    ASSERT_EQ(p->printed, 3);
    const std::vector<std::vector<int>> columns = {{0, 1}, {2}, {0, 3}};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto calls = p->surface.PageCalls(page);
        std::vector<std::string> expected;
        for (int r = 0; r < 3; ++r)
            for (int c : columns[static_cast<std::size_t>(page - 1)])
                expected.push_back(cell(c, r));
        EXPECT_EQ(CellTexts(calls), expected);
        for (const Call& c : Only(calls, Call::TextInRect))
            EXPECT_LE(c.cell.right, kW - 100) << c.text;
        // The block's own column lines, and those of the repeated column where it is repeated.
        EXPECT_EQ(Only(calls, Call::Lines).size(), page == 2 ? 2u : 3u);
    }
    const auto wide = Only(p->surface.PageCalls(2), Call::TextInRect);
    EXPECT_EQ(wide[0].cell.left, (kW - 1740) / 2);
}

namespace {

// Keeps the longest text it was asked to measure or draw, in characters.
class LongestTextSurface : public RecordingSurface {
public:
    PaperSize TextExtent(std::string_view text, const PaperFont& font) override {
        Note(text);
        return RecordingSurface::TextExtent(text, font);
    }
    void DrawText(int x, int top, std::string_view text, const PaperFont& font) override {
        Note(text);
        RecordingSurface::DrawText(x, top, text, font);
    }
    void DrawTextInRect(const PaperRect& cell, int x, int top, std::string_view text,
                        const PaperFont& font) override {
        Note(text);
        RecordingSurface::DrawTextInRect(cell, x, top, text, font);
    }
    std::size_t longest = 0;
    bool allValid = true;

private:
    void Note(std::string_view text) {
        longest = std::max(longest, text.size());
        allValid = allValid && IsValidUtf8(text);
    }
};

} // namespace

TEST(PageLayout, OnlyWhatCanReachThePaperOfALongTextIsMeasuredOrDrawn) {
    // Two-byte and three-byte characters, a million of each; the paper holds 123 characters of
    // the recording surface's, and no font's narrowest character is less than a 24th of its em:
    // 2100 * 24 / 35 = 1440.
    const std::string twoByte = "\xc3\xa9";       // é
    const std::string threeByte = "\xe2\x82\xac"; // €
    std::string longCell;
    for (int k = 0; k < 1'000'000; ++k)
        longCell += twoByte + threeByte;
    auto table =
        MakeTable(2, 3, [&](int c, int r) { return r == 1 && c == 1 ? longCell : CellName(c, r); });
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.Title = ppTopCenter;
    s.TitleText = longCell;
    PageLayout layout(*table, s, FixedEnvironment());
    LongestTextSurface counting;
    const int pages = layout.LayoutPages(counting, LayoutMode::CountPass, -1);
    LongestTextSurface printing;
    ASSERT_EQ(layout.LayoutPages(printing, LayoutMode::PrintPass, pages), pages);
    for (const LongestTextSurface* surface : {&counting, &printing}) {
        EXPECT_TRUE(surface->allValid) << "cut between characters";
        EXPECT_LE(surface->longest, 1441u * 3);
    }
    // What is drawn of the cell is its beginning, wider than the paper.
    bool drawn = false;
    for (const Call& c : Only(printing.Calls(), Call::TextInRect))
        if (c.text.size() > 100) {
            drawn = true;
            EXPECT_EQ(c.text, longCell.substr(0, c.text.size()));
            EXPECT_GE(static_cast<int>(c.text.size()) * kChar, kW);
        }
    EXPECT_TRUE(drawn);
    ExpectTextsClear(printing, pages);
}
