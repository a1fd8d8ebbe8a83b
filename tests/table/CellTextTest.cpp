#include "table/CellText.h"

#include <gtest/gtest.h>

using namespace kolmaro;

TEST(RtfToPlainText, KeepsTheVisibleText) {
    struct Case {
        const char* rtf;
        const char* plain;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi hello}", "hello"},
        {"{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 "
         "red}",
         "red"},
        {"{\\rtf1 {\\b bold} and {\\i italic}}", "bold and italic"},
        {"{\\rtf1 a\\par b\\line c\\tab d}", "a\rb\rc\td"},
        {"{\\rtf1 \\{braces\\} and \\\\ slash}", "{braces} and \\ slash"},
        {"{\\rtf1 caf\\'e9 \\'80 \\'93x\\'94 \\'41}", "caf\u00e9 \u20ac \u201cx\u201d A"},
        {"{\\rtf1{\\*\\generator Riched20;}text}", "text"},
        {"{\\rtf1 x\\li-10 y\\fs20-1}", "xy-1"},
        {"{\\rtf1 unclosed", "unclosed"},
        {"{\\rtf1 trailing\\", "trailing"},
        {"{\\rtf1 bad hex\\'zz}", "bad hexzz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RtfToPlainText(c.rtf), c.plain) << c.rtf;
}
