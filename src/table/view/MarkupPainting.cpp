#include "table/view/MarkupPainting.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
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

QFont FontFor(const Style& style, const QFont& base) {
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
        f.setPixelSize(std::min(style.size, 500) * 4 / 3);
    }
    return f;
}

struct LineBox {
    int width = 0;
    int height = 0;
    int ascent = 0;
};

LineBox Measure(const Line& line, const QFont& base) {
    LineBox box;
    if (line.rule) {
        box.height = kRuleHeight;
        return box;
    }
    const QFontMetrics baseMetrics(base);
    box.width = line.listLevel * kListIndent;
    box.height = baseMetrics.height();
    box.ascent = baseMetrics.ascent();
    for (const Run& run : line.runs) {
        const QFontMetrics fm(FontFor(run.style, base));
        box.width += fm.horizontalAdvance(QString::fromStdString(run.text));
        box.height = std::max(box.height, fm.height());
        box.ascent = std::max(box.ascent, fm.ascent());
    }
    return box;
}

} // namespace

QSize MeasureMarkup(const std::vector<Line>& lines, const QFont& base) {
    int width = 0, height = 0;
    for (const Line& line : lines) {
        const LineBox box = Measure(line, base);
        width = std::max(width, box.width);
        height += box.height;
    }
    return QSize(width, height);
}

void DrawMarkup(QPainter& painter, const QRect& rect, const std::vector<Line>& lines,
                const QFont& base, const QColor& textColor) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    int y = rect.top();
    for (const Line& line : lines) {
        if (y > rect.bottom())
            break;
        const LineBox box = Measure(line, base);
        if (line.rule) {
            painter.setPen(textColor);
            painter.drawLine(rect.left(), y + box.height / 2, rect.right(), y + box.height / 2);
            y += box.height;
            continue;
        }
        int x = rect.left() + line.listLevel * kListIndent;
        const int baseline = y + box.ascent;
        if (line.bullet) {
            painter.setFont(base);
            painter.setPen(textColor);
            painter.drawText(QPoint(x - kListIndent + 4, baseline), QString(QChar(0x2022)));
        }
        for (const Run& run : line.runs) {
            const QFont font = FontFor(run.style, base);
            const QString text = QString::fromStdString(run.text);
            painter.setFont(font);
            painter.setPen(run.style.color ? QColor::fromRgb(*run.style.color) : textColor);
            painter.drawText(QPoint(x, baseline), text);
            x += QFontMetrics(font).horizontalAdvance(text);
        }
        y += box.height;
    }
    painter.restore();
}

} // namespace kolmaro::markup
