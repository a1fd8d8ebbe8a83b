#pragma once
#include "print/PrintSurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace kolmaro {

// The drawing surface of a printer or PDF writer: paper units are mapped to the device's pixels,
// text is measured with the device's own font metrics and placed by its baseline.
class QtPrintSurface : public PrintSurface {
public:
    // Measures on `device`; draws with `painter`, which must be active on it before anything is
    // drawn. The printable area is the device's paint rectangle.
    QtPrintSurface(QPagedPaintDevice& device, QPainter* painter);

    PaperSize PrintableArea() override;
    PaperSize TextExtent(std::string_view text, const PaperFont& font) override;
    void DrawText(int x, int top, std::string_view text, const PaperFont& font) override;
    void DrawTextInRect(const PaperRect& cell, int x, int top, std::string_view text,
                        const PaperFont& font) override;
    PaperSize MarkupExtent(const markup::Line& line, const PaperFont& font) override;
    void DrawMarkupInRect(const PaperRect& cell, int x, int top, const markup::Line& line,
                          const PaperFont& font) override;
    void DrawLines(const std::vector<PaperPoint>& points, const PaperPen& pen) override;
    void NewPage() override;

    // The font a paper font is drawn in on this device.
    QFont DeviceFont(const PaperFont& font) const;

private:
    // The current font and its metrics; switching is rare, so one is kept.
    void Select(const PaperFont& font);
    // Also makes it the painter's font and text colour.
    void SelectForDrawing(const PaperFont& font);
    double X(int x) const { return x * dpiX_ / 254.0; }
    double Y(int depth) const { return depth * dpiY_ / 254.0; }
    int ToPaperX(double px) const;
    int ToPaperY(double px) const;
    void DrawAt(double x, double top, const QString& text);
    // The glyphs and advances of a text in the current font; false when the face lacks some.
    bool Glyphs(const QString& text);
    // Width of a text in device pixels, as DrawAt lays it out.
    double Advance(const QString& text);
    // Width of a text in the current font, in paper units.
    int MeasuredWidth(const QString& text);

    QPagedPaintDevice& device_;
    QPainter* painter_;
    double dpiX_;
    double dpiY_;
    std::optional<PaperFont> font_;
    QFont qfont_;
    std::optional<QFontMetricsF> metrics_;
    // Whether anything drawn on this page lies under a cell about to be filled.
    bool InkUnder(const QRectF& cell);
    // The cell in device pixels, filled white where something lies under it; `holdsText` when
    // text will be drawn in it.
    QRectF OpenCell(const PaperRect& cell, bool holdsText);

    // What this page holds besides the cells: texts and lines.
    QList<QRectF> ink_;
    double rowTop_ = -1;
    double rowBottom_ = 0;          // of the cells with text in the current row
    double earlierCellsBottom_ = 0; // of the cells with text in the rows above
    QRawFont raw_;
    QList<quint32> glyphs_;
    QList<QPointF> advances_;
    int lineHeight_ = 0;
    bool painterHasFont_ = false;
    // Widths of texts already measured in the current font: a report repeats many cell texts.
    QHash<QString, int> widths_;
};

} // namespace kolmaro
