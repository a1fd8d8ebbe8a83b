#pragma once
#include "print/EdgeTexts.h"
#include "print/PrintSurface.h"
#include "print/TPrintsettings.h"

#include "locale/RegionalSettings.h"

#include <functional>
#include <string>
#include <vector>

namespace kolmaro {

class ReportTable;

enum class LayoutMode {
    CountPass, // lay out the pages without drawing, to learn how many there are
    PrintPass, // lay out and draw
};

// What the printout takes from outside the table and its settings.
struct PrintEnvironment {
    // The moment of printing, read as each page starts; local time.
    std::function<DateTimeValue()> clock;
    RegionalSettings regional;
    // Dots per inch of the screen the table is shown on, for widths taken from the screen.
    int screenDpiX = 96;

    // The local time of the system clock, the user's locale and a 96 dpi screen.
    static PrintEnvironment System();
};

// Told now and then while a layout pass goes on. Whatever it throws ends the layout.
struct LayoutProgress {
    // Cells measured for the column widths, of all there are to measure.
    std::function<void(long long done, long long total)> measured;
    // In the print pass, each page (from 1) as it starts.
    std::function<void(int page)> pageStarted;
};

// The printed report's page layout: the whole table (its shown columns, all rows) in pages down
// and, when it is wider than the paper, in blocks of columns across. All arithmetic is in whole
// tenths of a millimetre.
class PageLayout {
public:
    PageLayout(const ReportTable& table, const TPrintsettings& settings, PrintEnvironment env);

    // Lays out every page on `surface` and, in the print pass, draws them; `pageCount` is the
    // total the page numbers show (-1 while counting). Returns the number of pages. Throws
    // EPrintError with kNoRoomMessage, before any page, when the settings leave no room for a
    // row or a column; whatever the surface throws ends the layout.
    int LayoutPages(PrintSurface& surface, LayoutMode mode, int pageCount);
    // Draws one page (from 1) of the last layout on `surface` as the print pass draws it, without
    // laying out the others; `surface` must measure as the one laid out on.
    void DrawPage(PrintSurface& surface, int page, int pageCount);
    void SetProgress(LayoutProgress progress) { progress_ = std::move(progress); }

    static constexpr const char* kNoRoomMessage =
        "The print settings leave no room for the table on the page.";

    // The last pass's arithmetic, by shown column.
    const std::vector<int>& PrintColumnWidth() const { return columnWidth_; }
    double FitFactor() const { return fitFactor_; }
    // Heights of the header and footer blocks.
    int HeaderHeight() const { return hh_; }
    int FooterHeight() const { return hf_; }

    // The cell font at a scale: the height is the point size on paper with the fraction dropped.
    static PaperFont FontOnPaper(const PrintFont& font, double scale);

private:
    struct Texts;

    void MeasureFonts();
    void MeasureColumns();
    void FitColumns();
    // Lays out every block across and returns the number of pages.
    int LayoutBlocks();
    // Lays out the block of columns from blockFirst_ on: as many as fit across, in pages down.
    void LayoutBlock();
    // Takes the block's columns and places their edges (and those of repeated fixed columns).
    void PlaceBlockColumns();
    // Whether a block this wide, from its start, stays within the right margin and the paper.
    bool FitsAcross(int width) const;
    // Arranges the header and footer texts and takes the heights of their blocks.
    void PlanPageTexts();
    // Throws when a page cannot hold a row (after any repeated ones) and a column.
    void CheckRoom();
    // Lays the rows out in pages down the block, drawing them in the print pass.
    void LayoutPagesDown();
    // Lays out (and in the print pass draws) the page of the block that starts with `row`, which
    // it moves on past the page; returns whether rows are left for the next page down.
    bool LayoutPage(int& row);
    void StartPage(int pageNumber);
    int CellHeight() const;
    // Draws (in the print pass) and measures one row over shown columns a .. b with the given
    // column edges; returns the row's height.
    int DrawRow(int row, int a, int b, int depth, const std::vector<int>& edges);
    void DrawBorders(int depth);
    Texts PageItems(const DateTimeValue* now, const std::string& pageNumber) const;
    EdgeTexts Edge(bool top) const;
    EdgeTexts::Lines EdgeLines(const Texts& texts, bool top) const;
    int YieldingSlot(bool top) const;
    void AddTitleLines(std::vector<std::string>& lines, int lineHeight, std::size_t limit) const;
    void DrawPageTexts(int pageNumber);
    std::string PageNumberText(int pageNumber) const;
    // The widest page number of a job whose page count has pageDigits_ digits.
    std::string PageNumberProbe() const;
    // The most characters of `font` that can reach the paper.
    std::size_t VisibleCharacters(const PaperFont& font) const;

    const ReportTable& table_;
    TPrintsettings s_; // a copy, so a job prints with the settings it started with
    PrintEnvironment env_;

    // Per pass.
    PrintSurface* surface_ = nullptr;
    bool drawing_ = false;
    int pageCount_ = -1;
    int width_ = 0, height_ = 0; // W, H
    int hH_ = 0, hF_ = 0, hC_ = 0, lineEighth_ = 0, cellIndent_ = 0;
    int spacing_ = 0; // s
    bool useFixedWidth_ = false;
    int rowTextScaled_ = 0; // I, the text height of a row at the fit factor
    PaperFont headerFont_, footerFont_, cellFont_, scaledCellFont_;
    PaperPen pen_;
    double fitFactor_ = 1.0;
    std::vector<int> columnWidth_; // PrintColumnWidth
    std::vector<int> columnLeft_;  // PrintColumnLeft of the block's columns
    std::vector<int> fixedLeft_;   // edges of the repeated fixed columns, the last one closing them
    int hh_ = 0, hf_ = 0;
    EdgeTexts::Plan headerPlan_, footerPlan_;
    int pageDigits_ = 1;
    int firstCol_ = 0, lastCol_ = 0, firstRow_ = 0, lastRow_ = 0;
    int blockFirst_ = 0, blockLast_ = 0; // F and C
    bool repeatFixedCols_ = false;       // RF
    bool severalAcross_ = false;
    int pageCounter_ = 0;
    int pageAcross_ = 1, pageDown_ = 1;

    // Where each page of the last layout starts, so one can be drawn alone.
    struct PageStart {
        int blockFirst = 0;
        int row = 0;
        int across = 1, down = 1;
    };
    std::vector<PageStart> pageStarts_;
    LayoutProgress progress_;
};

} // namespace kolmaro
