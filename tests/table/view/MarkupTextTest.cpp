#include "table/view/MarkupPainting.h"

#include "table/view/GridPainting.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

using namespace kolmaro;
using namespace kolmaro::markup;

namespace {

struct TextCase {
    const char* markup;
    const char* text; // lines joined by "\n"
};

class MarkupTextOf : public ::testing::TestWithParam<TextCase> {};

} // namespace

TEST_P(MarkupTextOf, Case) {
    EXPECT_EQ(PlainTextOf(ParseMarkup(GetParam().markup)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTextOf,
    ::testing::Values(
        TextCase{"plain", "plain"}, TextCase{"", ""},
        TextCase{"<B>bold</B> &amp; more", "bold & more"},
        TextCase{"&lt;B&gt; &quot;q&quot;", "<B> \"q\""},
        // unknown entities and a bare ampersand are text
        TextCase{"a&nbsp;b &foo; & &amp", "a&nbsp;b &foo; & &amp"},
        // tags this renderer does not know, links and images among them, are shown as written
        TextCase{"<IMG src=\"http://x/y.png\">", "<IMG src=\"http://x/y.png\">"},
        TextCase{"<A href=\"file:///etc/passwd\">x</A>", "<A href=\"file:///etc/passwd\">x</A>"},
        TextCase{"<Internal> user", "<Internal> user"},
        // a "<" that starts no tag
        TextCase{"a < b <3 </>", "a < b <3 </>"}, TextCase{"<B", "<B"},
        TextCase{"x <B <I>y", "x <B y"},
        // case does not matter in tag names
        TextCase{"<b>x</B><Br>y", "x\ny"}, TextCase{"a<BR>b<br/>c", "a\nb\nc"},
        TextCase{"a<BR>", "a"}, TextCase{"a<BR><BR>", "a\n"}, TextCase{"a<HR>b", "a\n\nb"},
        TextCase{"<UL><LI>one<LI>two</UL>after", "one\ntwo\nafter"},
        TextCase{"<FONT color=\"a>b\">q</FONT>", "q"},
        TextCase{"tab\there\r\nnext", "tab here  next"}));

TEST(MarkupParse, StylesFollowTheTags) {
    const std::vector<Line> lines =
        ParseMarkup("n<B>b<I>bi</B>i</I><U>u</U></B>n<FONT face=\"Courier New\" size=5 "
                    "color=#FF0000>f<FONT color=clBlue size=+2>g</FONT>h</FONT>");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<markup::Run>& runs = lines[0].runs;
    ASSERT_EQ(runs.size(), 9u);
    const auto style = [](bool b, bool i, bool u) {
        Style s;
        s.bold = b;
        s.italic = i;
        s.underline = u;
        return s;
    };
    EXPECT_EQ(runs[0], (markup::Run{"n", style(false, false, false)}));
    EXPECT_EQ(runs[1], (markup::Run{"b", style(true, false, false)}));
    EXPECT_EQ(runs[2], (markup::Run{"bi", style(true, true, false)}));
    EXPECT_EQ(runs[3], (markup::Run{"i", style(false, true, false)}));
    EXPECT_EQ(runs[4], (markup::Run{"u", style(false, false, true)}));
    EXPECT_EQ(runs[5], (markup::Run{"n", style(false, false, false)}))
        << "a stray </B> changes nothing";
    EXPECT_EQ(runs[6].style.face, "Courier New");
    EXPECT_EQ(runs[6].style.size, 5);
    EXPECT_EQ(runs[6].style.color, 0xFF0000u);
    EXPECT_EQ(runs[7].style.face, "Courier New") << "nested FONT keeps what it does not set";
    EXPECT_EQ(runs[7].style.color, 0x0000FFu);
    EXPECT_EQ(runs[7].style.size, 5);
    EXPECT_EQ(runs[8].style, runs[6].style);
}

TEST(MarkupParse, ListsRulesAndBreaksMakeLines) {
    const std::vector<Line> lines = ParseMarkup("top<UL><LI>a<BR>a2<UL><LI>b</UL></UL><HR>end");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(PlainTextOf({lines[0]}), "top");
    EXPECT_EQ(lines[0].listLevel, 0);
    EXPECT_TRUE(lines[1].bullet);
    EXPECT_EQ(lines[1].listLevel, 1);
    EXPECT_FALSE(lines[2].bullet) << "a break inside an item continues it";
    EXPECT_EQ(lines[2].listLevel, 1);
    EXPECT_EQ(PlainTextOf({lines[2]}), "a2");
    EXPECT_TRUE(lines[3].bullet);
    EXPECT_EQ(lines[3].listLevel, 2);
    EXPECT_TRUE(lines[4].rule);
    EXPECT_EQ(lines[4].listLevel, 0);
    EXPECT_EQ(PlainTextOf({lines[5]}), "end");
    EXPECT_EQ(lines[5].listLevel, 0);
}

TEST(MarkupParse, UnreadableFontAttributesAreIgnored) {
    const std::vector<Line> lines = ParseMarkup("<FONT size=huge color=notacolor face=>x</FONT>");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].runs.at(0).style, Style{});
}

TEST(MarkupParse, OverlongFacesAreIgnoredAndLongTextsKeepTheirRuns) {
    const std::string longest(255, 'F');
    EXPECT_EQ(ParseMarkup("<FONT face=\"" + longest + "\">x").at(0).runs.at(0).style.face, longest);
    const std::string huge(300'000, 'F');
    const std::string text(300'000, 't');
    const std::vector<Line> lines =
        ParseMarkup("<FONT face=\"" + huge + "\" color=red>" + text + "</FONT>");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].runs.size(), 1u);
    EXPECT_EQ(lines[0].runs[0].text, text);
    EXPECT_EQ(lines[0].runs[0].style.face, "") << "no font has such a name";
    EXPECT_EQ(lines[0].runs[0].style.color, 0xFF0000u) << "the tag's other attributes count";

    // Runs that a tag splits, with the text between tags joined into one run each time.
    std::string toggles = "<FONT face=Mono>";
    std::string plain;
    for (int i = 0; i < 20'000; ++i) {
        toggles += "ab<B>c&amp;</B>";
        plain += "abc&";
    }
    const std::vector<Line> toggled = ParseMarkup(toggles);
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(PlainTextOf(toggled), plain);
    ASSERT_EQ(toggled[0].runs.size(), 40'000u);
    for (std::size_t i = 0; i < toggled[0].runs.size(); ++i) {
        const markup::Run& run = toggled[0].runs[i];
        ASSERT_EQ(run.text, i % 2 == 0 ? "ab" : "c&") << i;
        ASSERT_EQ(run.style.bold, i % 2 == 1) << i;
        ASSERT_EQ(run.style.face, "Mono") << i;
    }
}

TEST(MarkupLayout, MeasuresAndDrawsWithTheCellFont) {
    const QFont font = ReportGridFont();
    const QSize plain = MeasureMarkup(ParseMarkup("<U>word</U>"), font);
    const QSize bold = MeasureMarkup(ParseMarkup("<B>word</B>"), font);
    const QSize twoLines = MeasureMarkup(ParseMarkup("<B>word</B><BR>word"), font);
    const QSize bigger = MeasureMarkup(ParseMarkup("<FONT size=7>word</FONT>"), font);
    const QSize image = MeasureMarkup(ParseMarkup("<B>bold</B> &amp; <IMG src=http://x>"), font);
    EXPECT_GT(plain.width(), 0);
    EXPECT_GT(bold.width(), plain.width());
    EXPECT_EQ(twoLines.width(), bold.width());
    EXPECT_EQ(twoLines.height(), 2 * plain.height());
    EXPECT_GT(bigger.height(), plain.height());
    EXPECT_GT(image.width(), bold.width());

    QImage canvas(200, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        DrawMarkup(p, QRect(0, 0, 60, 40), ParseMarkup("<B>bold</B> &lt;x&gt;<HR>"), font,
                   Qt::black);
    }
    bool inked = false, outside = false;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const bool dark = qGray(canvas.pixel(x, y)) < 128;
            inked |= dark;
            outside |= dark && x >= 60;
        }
    EXPECT_TRUE(inked);
    EXPECT_FALSE(outside) << "drawing stays inside its rectangle";
}
