#pragma once
#include "print/PrintSurface.h"

#include <string>
#include <vector>

namespace kolmaro {

// A surface that keeps every drawing call with its coordinates and texts, and measures text
// with simple exact numbers: each character is half the font's height wide (rounded down), and
// a line is the font's height plus a seventh of it (rounded down) high. A 10 point font (35)
// thus has characters 17 wide and lines 40 high. A line of markup measures as its text does,
// whatever its styles.
class RecordingSurface : public PrintSurface {
public:
    struct Call {
        enum Kind { Text, TextInRect, MarkupInRect, Lines, NewPage };
        Kind kind = Text;
        int x = 0;
        int top = 0;
        PaperRect cell;
        std::string text; // of a markup line: its runs' text
        markup::Line markup;
        PaperFont font;
        std::vector<PaperPoint> points;
        PaperPen pen;
    };

    explicit RecordingSurface(PaperSize area = {2100, 2970}) : area_(area) {}

    PaperSize PrintableArea() override { return area_; }
    PaperSize TextExtent(std::string_view text, const PaperFont& font) override;
    void DrawText(int x, int top, std::string_view text, const PaperFont& font) override;
    void DrawTextInRect(const PaperRect& cell, int x, int top, std::string_view text,
                        const PaperFont& font) override;
    PaperSize MarkupExtent(const markup::Line& line, const PaperFont& font) override;
    void DrawMarkupInRect(const PaperRect& cell, int x, int top, const markup::Line& line,
                          const PaperFont& font) override;
    void DrawLines(const std::vector<PaperPoint>& points, const PaperPen& pen) override;
    void NewPage() override;

    // Makes the given call to NewPage (1 for the first) throw EPrintError; 0 never.
    void FailNewPage(int call) { failNewPage_ = call; }

    const std::vector<Call>& Calls() const { return calls_; }
    // The calls of one page, 1-based.
    std::vector<Call> PageCalls(int page) const;
    int Pages() const { return pages_; }
    void Clear() {
        calls_.clear();
        pages_ = 1;
    }

    static int CharWidth(const PaperFont& font) { return font.height / 2; }
    static int LineHeight(const PaperFont& font) { return font.height + font.height / 7; }

private:
    PaperSize area_;
    std::vector<Call> calls_;
    int pages_ = 1;
    int newPageCalls_ = 0;
    int failNewPage_ = 0;
};

} // namespace kolmaro
