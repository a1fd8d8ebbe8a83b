#include "print/PrintFonts.h"

#include "base/AsciiCase.h"
#include "table/view/GridPainting.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

namespace kolmaro {

namespace {

bool IsWindowFontName(std::string_view name) {
    return EqualsIgnoringAsciiCase(name, "ms sans serif");
}

} // namespace

QString PrintFontFamily(std::string_view name) {
    if (IsWindowFontName(name))
        return ReportGridFont().family();
    QFont font(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    font.setStyleHint(QFont::SansSerif);
    return QFontInfo(font).family();
}

QFont PrintQFont(const PrintFont& font) {
    QFont f(PrintFontFamily(font.Name));
    f.setPointSize(font.Size > 0 ? font.Size : 10);
    f.setBold((font.Style & fsBold) != 0);
    f.setItalic((font.Style & fsItalic) != 0);
    f.setUnderline((font.Style & fsUnderline) != 0);
    f.setStrikeOut((font.Style & fsStrikeOut) != 0);
    return f;
}

QColor PrintQColor(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    if ((bits & 0x80000000u) == 0)
        return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                      static_cast<int>((bits >> 16) & 0xFF));
    const QPalette palette = QGuiApplication::palette();
    switch (bits & 0xFF) {
    case 5: // window
        return palette.color(QPalette::Base);
    case 13: // highlight
        return palette.color(QPalette::Highlight);
    case 14: // highlighted text
        return palette.color(QPalette::HighlightedText);
    case 15: // button face
        return palette.color(QPalette::Button);
    case 17: // grey text
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return palette.color(QPalette::ButtonText);
    default: // window text, and the rest
        return palette.color(QPalette::WindowText);
    }
}

} // namespace kolmaro
