#include "table/view/GridPainting.h"

#include "table/view/MarkupPainting.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>

namespace kolmaro {

namespace {

// How a plain cell's text is laid out, for drawing and for measuring alike.
constexpr int kPlainCellFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;

} // namespace

QColor MarkColor(CellMark mark) {
    switch (mark) {
    case CellMark::Added:
        return QColor(0xd4, 0xf4, 0xd0); // pale green
    case CellMark::Changed:
        return QColor(0xff, 0xec, 0xa8); // pale amber
    case CellMark::None:
        break;
    }
    return QColor();
}

QFont ReportGridFont() {
    // The designed font is 11 pixels high and narrow: its captions just fit the designed
    // bounds. Liberation Sans at 11 pixels is wider and runs over them; its narrow cut is as
    // high and fits them all with room to spare. Elsewhere a smaller size has to make room.
    struct Face {
        const char* family;
        int pixels;
    };
    constexpr Face kFaces[] = {{"Liberation Sans Narrow", 11}, {"Liberation Sans", 10}};
    QFont font;
    bool found = false;
    for (const Face& face : kFaces) {
        font = QFont(QString::fromLatin1(face.family));
        font.setPixelSize(face.pixels);
        if (QFontInfo(font).family() == QLatin1String(face.family)) {
            found = true;
            break;
        }
    }
    if (!found) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(10);
    }
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setKerning(false);
    // Latin text needs no shaping; skipping it makes drawing and measuring several times faster.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QtTextMeasurer::AsciiAdvances QtTextMeasurer::AdvancesOf(const QFont& font) {
    AsciiAdvances a;
    const QFontMetricsF fmf(font);
    for (char16_t c = 0x20; c < 0x7F; ++c)
        a.advance[c] = fmf.horizontalAdvance(QChar(c));
    // Use the sums only where they give what the text layout gives.
    const QFontMetrics fm(font);
    a.usable = true;
    for (const char* probe : {"AVAWTo Ty", "office fluffy fjord", "Wa.Yo,LT'", "1/14/2005 10:22 AM",
                              "\\server\\share", "iiiiiiiiiiiiiiiiiiii", "mmmmmmmmmmmmmmm"}) {
        double sum = 0;
        for (const char* p = probe; *p; ++p)
            sum += a.advance[static_cast<unsigned char>(*p)];
        if (qRound(sum) != fm.horizontalAdvance(QString::fromLatin1(probe)))
            a.usable = false;
    }
    return a;
}

QtTextMeasurer::QtTextMeasurer(const QFont& normal, const QFont& fixed)
    : normal_(normal), fixed_(fixed), normalMetrics_(normal), fixedMetrics_(fixed),
      normalHeight_(normalMetrics_.height()), fixedHeight_(fixedMetrics_.height()),
      normalAdvances_(AdvancesOf(normal)), fixedAdvances_(AdvancesOf(fixed)) {}

void QtTextMeasurer::SetFonts(const QFont& normal, const QFont& fixed) {
    normal_ = normal;
    fixed_ = fixed;
    normalMetrics_ = QFontMetrics(normal);
    fixedMetrics_ = QFontMetrics(fixed);
    normalHeight_ = normalMetrics_.height();
    fixedHeight_ = fixedMetrics_.height();
    normalAdvances_ = AdvancesOf(normal);
    fixedAdvances_ = AdvancesOf(fixed);
}

TextSize QtTextMeasurer::PlainText(std::string_view text, FontRole font) {
    const QFontMetrics& fm = MetricsOf(font);
    // Fitting measures every cell of a report, 100,000 rows of them: printable ASCII, nearly all
    // of it, is summed from a table instead of being laid out.
    if (const AsciiAdvances& a = AdvancesOf(font); a.usable) {
        double sum = 0;
        bool ascii = true;
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x7F) {
                ascii = false;
                break;
            }
            sum += a.advance[u];
        }
        if (ascii)
            return TextSize{qRound(sum), fm.height()};
    }
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The cell draws a line break as a blank on its single line.
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = s.contains(QLatin1Char('\t')) ? fm.size(kPlainCellFlags, s).width()
                                                    : fm.horizontalAdvance(s);
    return TextSize{width, fm.height()};
}

TextSize QtTextMeasurer::MarkupText(std::string_view text, FontRole font) {
    const QSize size = markup::MeasureMarkup(markup::ParseMarkup(text), FontOf(font));
    return TextSize{size.width(), size.height()};
}

int QtTextMeasurer::TextHeightGh(FontRole font) {
    return font == FontRole::Fixed ? fixedHeight_ : normalHeight_;
}

void PaintCell(QPainter& painter, const QRect& rect, const std::string& text, CellKind kind,
               const CellLook& look) {
    painter.fillRect(rect, look.background);
    if (look.markFrame.isValid()) {
        constexpr int kFrame = 2;
        const QRect inner = rect.adjusted(kFrame, kFrame, -kFrame, -kFrame);
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), kFrame), look.markFrame);
        painter.fillRect(QRect(rect.left(), inner.bottom() + 1, rect.width(), kFrame),
                         look.markFrame);
        painter.fillRect(QRect(rect.left(), rect.top(), kFrame, rect.height()), look.markFrame);
        painter.fillRect(QRect(inner.right() + 1, rect.top(), kFrame, rect.height()),
                         look.markFrame);
    }
    if (text.empty())
        return;
    const QRect textRect = rect.adjusted(2, 2, 0, 0);
    if (kind == CellKind::Markup) {
        markup::DrawMarkup(painter, textRect, markup::ParseMarkup(text), look.font, look.text);
        return;
    }
    painter.setFont(look.font);
    painter.setPen(look.text);
    // One line whatever the text holds: a CR or LF shows as a blank, as the grid measures it.
    // No mnemonic flag, so "&" stays itself; the rectangle clips without an ellipsis.
    painter.drawText(textRect, kPlainCellFlags, QString::fromStdString(text));
}

void DrawSortGlyph(QPainter& painter, int x, int y, SortDirection direction) {
    const QColor white(255, 255, 255), grey(128, 128, 128);
    painter.save();
    QPen pen(white, 1);
    painter.setPen(pen);
    if (direction == SortDirection::Ascending) {
        painter.drawLine(x - 4, y + 4, x + 4, y + 4);
        painter.drawLine(x + 4, y + 4, x, y - 4);
        pen.setColor(grey);
        painter.setPen(pen);
        painter.drawLine(x, y - 4, x - 4, y + 4);
    } else {
        painter.drawLine(x + 4, y - 4, x, y + 4);
        pen.setColor(grey);
        painter.setPen(pen);
        painter.drawLine(x, y + 4, x - 4, y - 4);
        painter.drawLine(x - 4, y - 4, x + 4, y - 4);
    }
    painter.restore(); // the pen goes back to what it was
}

} // namespace kolmaro
