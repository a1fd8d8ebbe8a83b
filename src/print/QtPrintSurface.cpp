#include "print/QtPrintSurface.h"

#include "print/PrintFonts.h"
#include "table/view/MarkupPainting.h"

#include <QColor>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace kolmaro {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A colour of the settings. System colours (the top bit set) follow the screen's palette, whose
// text may be light on a dark desktop; paper is white, so they print black.
QColor ToQColor(TColor color) {
    return color < 0 ? QColor(Qt::black) : PrintQColor(color);
}

Qt::PenStyle ToQtPenStyle(TPenStyle style) {
    switch (style) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    case psSolid:
    case psInsideFrame:
        break;
    }
    return Qt::SolidLine;
}

} // namespace

QtPrintSurface::QtPrintSurface(QPagedPaintDevice& device, QPainter* painter)
    : device_(device), painter_(painter), dpiX_(device.logicalDpiX()), dpiY_(device.logicalDpiY()) {
}

PaperSize QtPrintSurface::PrintableArea() {
    const QRectF mm = device_.pageLayout().paintRect(QPageLayout::Millimeter);
    return {static_cast<int>(std::lround(mm.width() * 10)),
            static_cast<int>(std::lround(mm.height() * 10))};
}

QFont QtPrintSurface::DeviceFont(const PaperFont& font) const {
    QFont f(PrintFontFamily(font.name));
    // The character height is the em, which is what a point size gives.
    f.setPointSizeF(font.height * 72.0 / 254.0);
    f.setBold((font.style & fsBold) != 0);
    f.setItalic((font.style & fsItalic) != 0);
    f.setUnderline((font.style & fsUnderline) != 0);
    f.setStrikeOut((font.style & fsStrikeOut) != 0);
    // Hinting would make text sizes depend on the resolution; paper wants the design's.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void QtPrintSurface::Select(const PaperFont& font) {
    if (font_ && *font_ == font)
        return;
    font_ = font;
    qfont_ = DeviceFont(font);
    metrics_.emplace(qfont_, &device_);
    lineHeight_ = ToPaperY(metrics_->height());
    raw_ = QRawFont::fromFont(qfont_);
    raw_.setPixelSize(qfont_.pointSizeF() * dpiY_ / 72.0);
    widths_.clear();
    painterHasFont_ = false;
}

void QtPrintSurface::SelectForDrawing(const PaperFont& font) {
    Select(font);
    if (!painterHasFont_) {
        painter_->setFont(qfont_);
        painter_->setPen(ToQColor(font.color));
        painterHasFont_ = true;
    }
}

int QtPrintSurface::ToPaperX(double px) const {
    return static_cast<int>(std::lround(px * 254.0 / dpiX_));
}

int QtPrintSurface::ToPaperY(double px) const {
    return static_cast<int>(std::lround(px * 254.0 / dpiY_));
}

int QtPrintSurface::MeasuredWidth(const QString& text) {
    auto found = widths_.constFind(text);
    if (found == widths_.constEnd()) {
        // Bounded, so a report of unique texts does not keep them all.
        if (widths_.size() > 100'000)
            widths_.clear();
        found = widths_.insert(text, ToPaperX(Advance(text)));
    }
    return *found;
}

PaperSize QtPrintSurface::TextExtent(std::string_view text, const PaperFont& font) {
    Select(font);
    return {MeasuredWidth(ToQString(text)), lineHeight_};
}

bool QtPrintSurface::Glyphs(const QString& text) {
    glyphs_ = raw_.isValid() ? raw_.glyphIndexesForString(text) : QList<quint32>();
    if (glyphs_.size() != text.size() || glyphs_.contains(0u))
        return false;
    advances_ = raw_.advancesForGlyphIndexes(glyphs_);
    return advances_.size() == glyphs_.size();
}

double QtPrintSurface::Advance(const QString& text) {
    if (!Glyphs(text))
        return metrics_->horizontalAdvance(text);
    double width = 0;
    for (const QPointF& a : advances_)
        width += a.x();
    return width;
}

void QtPrintSurface::DrawAt(double x, double top, const QString& text) {
    const QPointF baseline(x, top + metrics_->ascent());
    // Plain text the face covers is laid out here, one glyph after the other, as it was
    // measured; anything else (other scripts, fallback faces) goes through Qt's text layout.
    if (!Glyphs(text)) {
        painter_->drawText(baseline, text);
        return;
    }
    QList<QPointF> positions;
    positions.reserve(advances_.size());
    double pos = 0;
    for (const QPointF& a : advances_) {
        positions.append(QPointF(pos, 0));
        pos += a.x();
    }
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions);
    run.setUnderline(qfont_.underline());
    run.setStrikeOut(qfont_.strikeOut());
    painter_->drawGlyphRun(baseline, run);
}

void QtPrintSurface::DrawText(int x, int top, std::string_view text, const PaperFont& font) {
    if (text.empty())
        return;
    SelectForDrawing(font);
    const QString q = ToQString(text);
    const double left = X(x);
    DrawAt(left, Y(top), q);
    ink_.append(QRectF(left, Y(top), X(MeasuredWidth(q)), metrics_->height()));
}

bool QtPrintSurface::InkUnder(const QRectF& cell) {
    if (cell.top() != rowTop_) {
        // Cells come row by row, top down; the rows above may reach into this one only when the
        // rows overlap.
        earlierCellsBottom_ = std::max(earlierCellsBottom_, rowBottom_);
        rowTop_ = cell.top();
        rowBottom_ = 0;
    }
    if (cell.top() < earlierCellsBottom_)
        return true;
    for (const QRectF& r : ink_)
        if (r.intersects(cell))
            return true;
    return false;
}

QRectF QtPrintSurface::OpenCell(const PaperRect& cell, bool holdsText) {
    const QRectF rect(QPointF(X(cell.left), Y(cell.top)), QPointF(X(cell.right), Y(cell.bottom)));
    // White on the blank paper changes nothing; the fill only matters over what is already there.
    if (InkUnder(rect))
        painter_->fillRect(rect, Qt::white);
    if (holdsText)
        rowBottom_ = std::max(rowBottom_, rect.bottom());
    return rect;
}

void QtPrintSurface::DrawTextInRect(const PaperRect& cell, int x, int top, std::string_view text,
                                    const PaperFont& font) {
    SelectForDrawing(font);
    const QRectF rect = OpenCell(cell, !text.empty());
    if (text.empty())
        return;
    const QString q = ToQString(text);
    const double left = X(x);
    const double width = X(MeasuredWidth(q));
    const bool fits = left >= rect.left() && left + width <= rect.right() && Y(top) >= rect.top() &&
                      Y(top) + metrics_->height() <= rect.bottom();
    if (fits) {
        // Clipping every cell would bloat the output for nothing.
        DrawAt(left, Y(top), q);
        return;
    }
    painter_->save();
    painter_->setClipRect(rect, Qt::IntersectClip);
    DrawAt(left, Y(top), q);
    painter_->restore();
}

PaperSize QtPrintSurface::MarkupExtent(const markup::Line& line, const PaperFont& font) {
    Select(font);
    const QSize size = markup::MeasureMarkup({line}, qfont_, &device_);
    return {ToPaperX(size.width()), ToPaperY(size.height())};
}

void QtPrintSurface::DrawMarkupInRect(const PaperRect& cell, int x, int top,
                                      const markup::Line& line, const PaperFont& font) {
    SelectForDrawing(font);
    const bool holdsText = line.rule || line.bullet || !line.runs.empty();
    const QRectF rect = OpenCell(cell, holdsText);
    if (!holdsText)
        return;
    // Laid out in whole device pixels from the text's corner, clipped at the cell's far edges;
    // the painter's font and pen come back as they were.
    const QRect text(
        QPoint(static_cast<int>(std::lround(X(x))), static_cast<int>(std::lround(Y(top)))),
        QPoint(static_cast<int>(std::floor(rect.right())),
               static_cast<int>(std::floor(rect.bottom()))));
    markup::DrawMarkup(*painter_, text, {line}, qfont_, ToQColor(font.color), &device_);
}

void QtPrintSurface::DrawLines(const std::vector<PaperPoint>& points, const PaperPen& pen) {
    if (points.size() < 2 || pen.style == psClear)
        return;
    QPen qpen(ToQColor(pen.color));
    qpen.setWidthF(pen.width * dpiX_ / 254.0);
    qpen.setStyle(ToQtPenStyle(pen.style));
    qpen.setCapStyle(Qt::SquareCap);
    qpen.setJoinStyle(Qt::MiterJoin);
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(points.size()));
    for (const PaperPoint& p : points)
        line << QPointF(X(p.x), Y(p.depth));
    const QPen textPen = painter_->pen();
    painter_->setPen(qpen);
    painter_->drawPolyline(line);
    const double half = qpen.widthF() / 2;
    ink_.append(line.boundingRect().adjusted(-half, -half, half, half));
    painter_->setPen(textPen);
}

void QtPrintSurface::NewPage() {
    if (!device_.newPage())
        throw EPrintError("The printer could not start a new page");
    ink_.clear();
    rowTop_ = -1;
    rowBottom_ = 0;
    earlierCellsBottom_ = 0;
}

} // namespace kolmaro
