#pragma once
#include "print/TPrintsettings.h"
#include "table/MarkupText.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaro {

// Everything on paper is in whole tenths of a millimetre. Vertical positions are depths: the
// distance below the top of the printable area, growing downwards.

// A font on paper: a face, style and colour of the print settings at a character height.
struct PaperFont {
    std::string name;
    // The character height (the em, without the line's leading), in tenths of a millimetre.
    int height = 35;
    TFontStyles style = 0;
    TColor color = clBlack;

    friend bool operator==(const PaperFont&, const PaperFont&) = default;
};

struct PaperPen {
    TColor color = clBlack;
    TPenStyle style = psSolid;
    int width = 2;

    friend bool operator==(const PaperPen&, const PaperPen&) = default;
};

struct PaperPoint {
    int x = 0;
    int depth = 0;

    friend bool operator==(const PaperPoint&, const PaperPoint&) = default;
};

struct PaperRect {
    int left = 0;
    int top = 0; // depth of the top edge
    int right = 0;
    int bottom = 0; // depth of the bottom edge

    friend bool operator==(const PaperRect&, const PaperRect&) = default;
};

struct PaperSize {
    int width = 0;
    int height = 0;

    friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

// A failure of the device the report is printed on; the job is abandoned.
class EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the page layout draws: measuring and drawing in paper units. One surface is used for a
// whole job, counting and drawing, so both passes see the same text sizes.
class PrintSurface {
public:
    virtual ~PrintSurface() = default;

    // Width and height of the printable area of a page.
    virtual PaperSize PrintableArea() = 0;
    // Width of one line of `text` and the font's full line height (the same for any text).
    virtual PaperSize TextExtent(std::string_view text, const PaperFont& font) = 0;
    // Draws one line of text with its top left corner at (x, top).
    virtual void DrawText(int x, int top, std::string_view text, const PaperFont& font) = 0;
    // Fills `cell` with the white brush, then draws text at (x, top) clipped to `cell`.
    virtual void DrawTextInRect(const PaperRect& cell, int x, int top, std::string_view text,
                                const PaperFont& font) = 0;
    // Width and height of one line of cell markup, `font` being the cell's font.
    virtual PaperSize MarkupExtent(const markup::Line& line, const PaperFont& font) = 0;
    // As DrawTextInRect, for one line of cell markup in its styles.
    virtual void DrawMarkupInRect(const PaperRect& cell, int x, int top, const markup::Line& line,
                                  const PaperFont& font) = 0;
    // Straight lines from each point to the next.
    virtual void DrawLines(const std::vector<PaperPoint>& points, const PaperPen& pen) = 0;
    // Finishes the page and starts the next one; throws EPrintError when the device refuses.
    virtual void NewPage() = 0;
};

} // namespace kolmaro
