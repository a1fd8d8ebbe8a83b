#include "table/view/MarkupPainting.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

namespace kolmaro::markup {

namespace {

constexpr int kListIndent = 16;
constexpr int kRuleHeight = 6;

// Font metrics and distances for the device the lines are laid out for: the screen's, or a
// printer's with the screen's 96 pixels per inch scaled to its resolution.
class Layout {
public:
    explicit Layout(const QPaintDevice* device)
        : device_(device), scale_(device ? device->logicalDpiX() / 96.0 : 1.0) {}

    QFontMetrics Metrics(const QFont& font) const {
        return device_ ? QFontMetrics(font, device_) : QFontMetrics(font);
    }
    // Screen pixels in the device's.
    int Pixels(int screenPixels) const {
        return device_ ? static_cast<int>(std::lround(screenPixels * scale_)) : screenPixels;
    }
    bool OnDevice() const { return device_ != nullptr; }

private:
    const QPaintDevice* device_;
    double scale_;
};

QFont FontFor(const Style& style, const QFont& base, const Layout& layout) {
    QFont f = base;
    if (style.bold)
        f.setBold(true);
    if (style.italic)
        f.setItalic(true);
    if (style.underline)
        f.setUnderline(true);
    if (!style.face.empty())
        f.setFamily(QString::fromStdString(style.face));
    if (style.size >= 1 && style.size <= 7) {
        static constexpr std::array<double, 7> kScale{0.625, 0.8125, 1.0, 1.125, 1.5, 2.0, 3.0};
        const double scale = kScale[static_cast<size_t>(style.size - 1)];
        if (base.pixelSize() > 0)
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(base.pixelSize() * scale))));
        else
            f.setPointSizeF(std::max(1.0, base.pointSizeF() * scale));
    } else if (style.size > 7) {
        if (layout.OnDevice())
            f.setPointSize(std::min(style.size, 500));
        else
            f.setPixelSize(std::min(style.size, 500) * 4 / 3);
    }
    return f;
}

struct LineBox {
    int width = 0;
    int height = 0;
    int ascent = 0;
};

LineBox Measure(const Line& line, const QFont& base, const Layout& layout) {
    LineBox box;
    if (line.rule) {
        box.height = layout.Pixels(kRuleHeight);
        return box;
    }
    const QFontMetrics baseMetrics = layout.Metrics(base);
    box.width = line.listLevel * layout.Pixels(kListIndent);
    box.height = baseMetrics.height();
    box.ascent = baseMetrics.ascent();
    for (const Run& run : line.runs) {
        const QFontMetrics fm = layout.Metrics(FontFor(run.style, base, layout));
        box.width += fm.horizontalAdvance(QString::fromStdString(run.text));
        box.height = std::max(box.height, fm.height());
        box.ascent = std::max(box.ascent, fm.ascent());
    }
    return box;
}

} // namespace

QSize MeasureMarkup(const std::vector<Line>& lines, const QFont& base, const QPaintDevice* device) {
    const Layout layout(device);
    int width = 0, height = 0;
    for (const Line& line : lines) {
        const LineBox box = Measure(line, base, layout);
        width = std::max(width, box.width);
        height += box.height;
    }
    return QSize(width, height);
}

void DrawMarkup(QPainter& painter, const QRect& rect, const std::vector<Line>& lines,
                const QFont& base, const QColor& textColor, const QPaintDevice* device) {
    const Layout layout(device);
    const int listIndent = layout.Pixels(kListIndent);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    int y = rect.top();
    for (const Line& line : lines) {
        if (y > rect.bottom())
            break;
        const LineBox box = Measure(line, base, layout);
        if (line.rule) {
            painter.setPen(textColor);
            painter.drawLine(rect.left(), y + box.height / 2, rect.right(), y + box.height / 2);
            y += box.height;
            continue;
        }
        int x = rect.left() + line.listLevel * listIndent;
        const int baseline = y + box.ascent;
        if (line.bullet) {
            painter.setFont(base);
            painter.setPen(textColor);
            painter.drawText(QPoint(x - listIndent + listIndent / 4, baseline),
                             QString(QChar(0x2022)));
        }
        for (const Run& run : line.runs) {
            const QFont font = FontFor(run.style, base, layout);
            const QString text = QString::fromStdString(run.text);
            painter.setFont(font);
            painter.setPen(run.style.color ? QColor::fromRgb(*run.style.color) : textColor);
            painter.drawText(QPoint(x, baseline), text);
            x += layout.Metrics(font).horizontalAdvance(text);
        }
        y += box.height;
    }
    painter.restore();
}

} // namespace kolmaro::markup
