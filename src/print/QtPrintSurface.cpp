#include "print/QtPrintSurface.h"

#include <QColor>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>

namespace kolmaro {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A colour of the settings: 0x00BBGGRR, or a system colour when the top bit is set. On paper
// every system colour is the window text's, black.
QColor ToQColor(TColor color) {
    if (color < 0)
        return Qt::black;
    const auto c = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff),
                  static_cast<int>((c >> 16) & 0xff));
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
    QFont f(ToQString(font.name));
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

PaperSize QtPrintSurface::TextExtent(std::string_view text, const PaperFont& font) {
    Select(font);
    const QString q = ToQString(text);
    auto found = widths_.constFind(q);
    if (found == widths_.constEnd()) {
        // Bounded, so a report of unique texts does not keep them all.
        if (widths_.size() > 100'000)
            widths_.clear();
        found = widths_.insert(q, ToPaperX(metrics_->horizontalAdvance(q)));
    }
    return {*found, lineHeight_};
}

void QtPrintSurface::DrawAt(double x, double top, const QString& text) {
    painter_->drawText(QPointF(x, top + metrics_->ascent()), text);
}

void QtPrintSurface::DrawText(int x, int top, std::string_view text, const PaperFont& font) {
    if (text.empty())
        return;
    SelectForDrawing(font);
    DrawAt(X(x), Y(top), ToQString(text));
}

void QtPrintSurface::DrawTextInRect(const PaperRect& cell, int x, int top, std::string_view text,
                                    const PaperFont& font) {
    SelectForDrawing(font);
    const QRectF rect(QPointF(X(cell.left), Y(cell.top)), QPointF(X(cell.right), Y(cell.bottom)));
    painter_->fillRect(rect, Qt::white);
    if (text.empty())
        return;
    const QString q = ToQString(text);
    const double left = X(x);
    const double width = metrics_->horizontalAdvance(q);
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
    painter_->setPen(textPen);
}

void QtPrintSurface::NewPage() {
    if (!device_.newPage())
        throw PrintError("The printer could not start a new page");
}

} // namespace kolmaro
