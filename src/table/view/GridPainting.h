#pragma once
#include "table/ReportMarks.h"
#include "table/ReportTable.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>

#include <array>
#include <string_view>

class QPainter;
class QRect;

namespace kolmaro {

// The program's font: the report grid's cells, normal and fixed, and the captions of the main
// window and its dialogs. Liberation Sans Narrow at 11 pixels, or where that is not installed
// Liberation Sans or the default sans-serif font at 10 pixels. Like the platform grid's text it
// is set without kerning, so a line of text is as wide as the sum of its characters' advances.
QFont ReportGridFont();

// Measures texts with the grid's real fonts.
class QtTextMeasurer final : public TextMeasurer {
public:
    QtTextMeasurer(const QFont& normal, const QFont& fixed);
    void SetFonts(const QFont& normal, const QFont& fixed);

    TextSize PlainText(std::string_view text, FontRole font) override;
    TextSize MarkupText(std::string_view text, FontRole font) override;
    int TextHeightGh(FontRole font) override;

private:
    // Advances of the printable ASCII characters, for measuring the common case without a text
    // layout; `usable` is false where the font does not lay text out as the sum of them.
    struct AsciiAdvances {
        std::array<double, 128> advance{};
        bool usable = false;
    };
    static AsciiAdvances AdvancesOf(const QFont& font);

    const QFont& FontOf(FontRole role) const { return role == FontRole::Fixed ? fixed_ : normal_; }
    const QFontMetrics& MetricsOf(FontRole role) const {
        return role == FontRole::Fixed ? fixedMetrics_ : normalMetrics_;
    }
    const AsciiAdvances& AdvancesOf(FontRole role) const {
        return role == FontRole::Fixed ? fixedAdvances_ : normalAdvances_;
    }

    QFont normal_, fixed_;
    QFontMetrics normalMetrics_, fixedMetrics_;
    // Asked for every cell while fitting, and not cheap to ask of Qt each time.
    int normalHeight_ = 0, fixedHeight_ = 0;
    AsciiAdvances normalAdvances_, fixedAdvances_;
};

// The background of a marked cell: light, so that its text reads as on white, on screen and on
// paper.
QColor MarkColor(CellMark mark);

// How one cell is drawn.
struct CellLook {
    QFont font;
    QColor background;
    QColor text;
    // A selected marked cell keeps the selection's colours inside a frame of its mark's.
    QColor markFrame;
};

// Draws a cell's text over its background: left and top aligned with a 2-pixel margin, on a
// single line (a CR or LF shows as a blank), clipped at the cell's edge without an ellipsis, tabs
// expanded, "&" as itself; markup through the markup renderer, which keeps its own line breaks.
void PaintCell(QPainter& painter, const QRect& rect, const std::string& text, CellKind kind,
               const CellLook& look);

// Draws the sort direction triangle centred on (x, y): pointing up for ascending, down for
// descending, lit white on its upper edges and shaded grey on the others.
void DrawSortGlyph(QPainter& painter, int x, int y, SortDirection direction);

} // namespace kolmaro
