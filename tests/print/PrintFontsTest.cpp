// The faces and colours that stand in for the settings file's fonts.
#include <QApplication>
#include <QFontInfo>
#include <QPalette>

#include <gtest/gtest.h>

#include "print/PrintFonts.h"
#include "table/view/GridPainting.h"

using namespace kolmaro;

namespace {

TEST(PrintFonts, NamesResolveToInstalledFaces) {
    const QString window = ReportGridFont().family();
    const std::pair<const char*, QString> cases[] = {
        {"Arial", QStringLiteral("Liberation Sans")}, // metric-compatible, through fontconfig
        {"arial", QStringLiteral("Liberation Sans")},
        {"MS Sans Serif", window},
        {"ms sans serif", window},
        {"Liberation Mono", QStringLiteral("Liberation Mono")},
    };
    for (const auto& [name, family] : cases)
        EXPECT_EQ(PrintFontFamily(name), family) << name;
}

TEST(PrintFonts, SizeAndStyles) {
    const QFont f = PrintQFont({"Arial", 12, fsBold | fsUnderline, clBlack});
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.strikeOut());
    const QFont g = PrintQFont({"Arial", 10, fsItalic | fsStrikeOut, clBlack});
    EXPECT_FALSE(g.bold());
    EXPECT_TRUE(g.italic());
    EXPECT_TRUE(g.strikeOut());
}

TEST(PrintFonts, Colours) {
    EXPECT_EQ(PrintQColor(0), QColor(0, 0, 0));
    EXPECT_EQ(PrintQColor(0x000000FF), QColor(255, 0, 0)); // 0x00BBGGRR
    EXPECT_EQ(PrintQColor(0x00804020), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(PrintQColor(clWindowText), QApplication::palette().color(QPalette::WindowText));
}

} // namespace
