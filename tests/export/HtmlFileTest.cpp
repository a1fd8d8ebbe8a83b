// The HTML writer, line by line, on a buffer.
#include <QBuffer>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "export/ExportFixtures.h"
#include "export/HtmlFile.h"
#include "support/ColumnTitles.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

std::string Html(const ReportTable& table, const THTMLSettings& settings = {}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteHtml(table, settings, buffer);
    return buffer.data().toStdString();
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

const std::string kCharset = "<meta charset=\"utf-8\">";
const std::string kTableTag =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">";
const std::string kFixed = "<td nowrap BGCOLOR=\"#C0C0C0\">";

struct TextCase {
    const char* name;
    std::string text;
    bool markup;
    std::string html;
};

class HtmlCellText : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlCellText, OnlyTagsOfTheWriterReachTheFile) {
    std::string html;
    AppendHtmlCellText(html, GetParam().text, GetParam().markup);
    EXPECT_EQ(html, GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HtmlCellText,
    ::testing::Values(
        TextCase{"Plain", "Administrator", false, "Administrator"},
        TextCase{"Ampersand", "Tom & Jerry", false, "Tom &amp; Jerry"},
        TextCase{"Entity", "&amp;", false, "&amp;amp;"},
        TextCase{"LessAndGreater", "a < b > c", false, "a &lt; b &gt; c"},
        TextCase{"Quotes", "say \"hi\" it's", false, "say &quot;hi&quot; it's"},
        TextCase{"ImageWithHandler", "<img src=x onerror=alert(1)>", false,
                 "&lt;img src=x onerror=alert(1)&gt;"},
        TextCase{"CrLf", "a\r\nb", false, "a<br>b"}, TextCase{"Cr", "a\rb", false, "a<br>b"},
        TextCase{"Lf", "a\nb", false, "a<br>b"},
        TextCase{"BlankLine", "a\r\n\r\nb\n\rc", false, "a<br><br>b<br><br>c"},
        TextCase{"Space", " ", false, " "}, TextCase{"Empty", "", false, ""},
        TextCase{"NonAscii",
                 "\xC3\x9C"
                 "ber",
                 false,
                 "\xC3\x9C"
                 "ber"},
        TextCase{"InvalidUtf8", "\xFF<", false, "\xEF\xBF\xBD&lt;"},
        TextCase{"MarkupBold", "<B>Admin</B> & more", true, "<B>Admin</B> &amp; more"},
        TextCase{"MarkupAttributesDropped", "<B onclick=\"x()\">a</B>", true, "<B>a</B>"},
        TextCase{"MarkupNested", "<I><B>x</B>y</I>", true, "<B><I>x</I></B><I>y</I>"},
        TextCase{"MarkupUnderline", "<U>u</U><B>b", true, "<U>u</U><B>b</B>"},
        TextCase{"MarkupUnknownTagsAreText", "<B>x</B><script>y</script>", true,
                 "<B>x</B>&lt;script&gt;y&lt;/script&gt;"},
        TextCase{"MarkupFontIsDropped", "<FONT color=\"red\" face=\"x\">r</FONT>", true, "r"},
        TextCase{"MarkupEntitiesStayText", "&lt;b&gt; &amp; <B>&quot;</B>", true,
                 "&lt;b&gt; &amp; <B>&quot;</B>"},
        TextCase{"MarkupLineBreaks", "a<BR>b\r\nc\nd\re", true, "a<br>b<br>c<br>d<br>e"},
        TextCase{"MarkupBreakKeepsTheStyle", "<B>a\r\nb</B>\n\rc", true,
                 "<B>a</B><br><B>b</B><br><br>c"},
        TextCase{"MarkupBreakInATagIsABlank", "<FONT\r\ncolor=red>r</FONT>", true, "r"},
        TextCase{"MarkupRule", "a<HR>b", true, "a<hr>b"},
        TextCase{"MarkupImageIsText", "</x><img src=x onerror=alert(1)>", true,
                 "&lt;/x&gt;&lt;img src=x onerror=alert(1)&gt;"}),
    [](const auto& test) { return std::string(test.param.name); });

struct DocumentCase {
    const char* name;
    std::function<void(ReportTable&)> build;
    std::vector<std::string> lines;
};

class HtmlDocumentLines : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(HtmlDocumentLines, AreOneElementEach) {
    ReportTable table;
    GetParam().build(table);
    EXPECT_EQ(Html(table), Lines(GetParam().lines));
}

void SmallTable(ReportTable& t) {
    t.SetColCount(3);
    t.SetRowCount(3);
    t.SetCell(0, 1, "alice");
    t.SetCell(1, 1, "12");
    t.SetCell(2, 1, "");
    t.SetCell(0, 2, "bob & co");
    t.SetCell(1, 2, "line 1\r\nline 2");
    t.SetCell(2, 2, "<b>");
}

INSTANTIATE_TEST_SUITE_P(
    Tables, HtmlDocumentLines,
    ::testing::Values(
        DocumentCase{"SmallTable",
                     SmallTable,
                     {kCharset, kTableTag, "<tr>", kFixed + "<B>UserID</B></td>",
                      kFixed + "<B>PWD Age</B></td>", kFixed + "<B>Privilege</B></td>", "</tr>",
                      "<tr>", kFixed + "alice</td>", "<td nowrap>12</td>", "<td nowrap><br></td>",
                      "</tr>", "<tr>", kFixed + "bob &amp; co</td>",
                      "<td nowrap>line 1<br>line 2</td>", "<td nowrap>&lt;b&gt;</td>", "</tr>",
                      "</table><p>"}},
        DocumentCase{"HiddenColumnIsLeftOut",
                     [](ReportTable& g) {
                         SmallTable(g);
                         g.ConcealColumn(1);
                     },
                     {kCharset, kTableTag, "<tr>", kFixed + "<B>UserID</B></td>",
                      kFixed + "<B>Privilege</B></td>", "</tr>", "<tr>", kFixed + "alice</td>",
                      "<td nowrap><br></td>", "</tr>", "<tr>", kFixed + "bob &amp; co</td>",
                      "<td nowrap>&lt;b&gt;</td>", "</tr>", "</table><p>"}},
        DocumentCase{"NoFixedRow",
                     [](ReportTable& g) {
                         g.SetColCount(2);
                         g.SetRowCount(1);
                         g.SetCell(1, 0, "");
                     },
                     {kCharset, kTableTag, "<tr>", kFixed + "UserID</td>", "<td nowrap><br></td>",
                      "</tr>", "</table><p>"}},
        DocumentCase{"NobodyDisplayed",
                     [](ReportTable& g) {
                         g.SetColCount(2);
                         g.SetDataRowCount(0);
                         g.SetCell(1, 0, "");
                     },
                     {kCharset, kTableTag, "<tr>", kFixed + "<B>UserID</B></td>",
                      kFixed + "<B><br></B></td>", "</tr>", "</table><p>"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HtmlFile, AFreshTableHasTitlesAnd39RowsOfBreaks) {
    ReportTable table;
    const std::string html = Html(table);
    std::vector<std::string> lines = {kCharset, kTableTag, "<tr>"};
    for (const std::string& title : test::kColumnTitles)
        lines.push_back(kFixed + "<B>" + title + "</B></td>");
    lines.push_back("</tr>");
    for (int r = 1; r < 40; ++r) {
        lines.push_back("<tr>");
        lines.push_back(kFixed + "<br></td>");
        for (int c = 1; c < 18; ++c)
            lines.push_back("<td nowrap><br></td>");
        lines.push_back("</tr>");
    }
    lines.push_back("</table><p>");
    EXPECT_EQ(html, Lines(lines));
}

TEST(HtmlFile, HostileTextsStayOnTheirLineAndAddNoTags) {
    ReportTable table;
    FillHostileTable(table);
    const std::string html = Html(table);
    // Every line is one element: a cell's line breaks never split it, and only the writer's own
    // tags begin a line.
    std::size_t start = 0;
    int cells = 0;
    while (start < html.size()) {
        const std::size_t end = html.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = html.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        if (line.starts_with("<td")) {
            ++cells;
            EXPECT_TRUE(line.ends_with("</td>")) << line;
            EXPECT_EQ(line.find("<script"), std::string::npos) << line;
            EXPECT_EQ(line.find("<img"), std::string::npos) << line;
        } else {
            EXPECT_TRUE(line == "<tr>" || line == "</tr>" || line == kCharset ||
                        line == kTableTag || line == "</table><p>")
                << line;
        }
        start = end + 2;
    }
    EXPECT_EQ(cells, table.RowCount() * table.ColCount());
}

TEST(HtmlFile, SettingsHaveTheirDefaultsAndEachItsPlace) {
    const THTMLSettings defaults;
    EXPECT_EQ(defaults.BorderSize, 1);
    EXPECT_EQ(defaults.CellSpacing, 0);
    EXPECT_EQ(defaults.CellPadding, 0);
    EXPECT_EQ(defaults.Width, 100);
    EXPECT_TRUE(defaults.TableStyle.empty() && defaults.PrefixTag.empty() &&
                defaults.SuffixTag.empty() && defaults.HeaderFile.empty() &&
                defaults.FooterFile.empty());
    EXPECT_TRUE(defaults.SaveColor);
    EXPECT_TRUE(defaults.SaveFonts);

    QTemporaryDir dir;
    const QString header = dir.filePath("header.htm");
    {
        QFile f(header);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html>\n<body>\r\n<h1>Report</h1>");
    }
    THTMLSettings s;
    s.BorderSize = 2;
    s.CellSpacing = 3;
    s.CellPadding = 4;
    s.Width = 50;
    s.TableStyle = "class=\"report\"";
    s.PrefixTag = "<div>";
    s.SuffixTag = "</div>";
    s.HeaderFile = header.toStdString();
    s.FooterFile = dir.filePath("no such footer").toStdString();
    ReportTable table;
    // One column and one row: neither a fixed row nor a fixed column is left.
    table.SetColCount(1);
    table.SetRowCount(1);
    EXPECT_EQ(Html(table, s),
              Lines({"<html>", "<body>", "<h1>Report</h1>", kCharset, "<div>",
                     "<table border=\"2\" cellspacing=\"3\" cellpadding=\"4\" class=\"report\" "
                     "width=\"50%\">",
                     "<tr>", "<td nowrap>UserID</td>", "</tr>", "</table><p>", "</div>"}));
}

TEST(HtmlFile, TheDocumentIsHeldInPiecesNearItsSize) {
    ReportTable table;
    table.SetRowCount(20001);
    for (int r = 1; r <= 20000; ++r)
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, "user" + std::to_string(r) + " & <" + std::to_string(c) + ">");
    const HtmlDocument doc = BuildHtmlDocument(table, THTMLSettings{});
    EXPECT_GT(doc.Pieces().size(), 1u);
    EXPECT_EQ(doc.Text(), Html(table));
    EXPECT_EQ(doc.Size(), doc.Text().size());
    EXPECT_LT(doc.HeldBytes(), doc.Size() + doc.Size() / 10);
}

TEST(HtmlFile, ALargeTableBuiltInPartsIsItsCellsLineByLine) {
    // Large enough to be built in several parts at once; a huge cell and multibyte text sit on
    // either side of the parts' edges.
    ReportTable table;
    const int rows = 40000;
    table.SetRowCount(rows);
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < 18; ++c) {
            std::string text = "\xE6\x9D\xB1 & <" + std::to_string(r) + ">";
            if (r % 9973 == 0 && c == 3)
                while (text.size() < 2 * 1024 * 1024)
                    text += "\xC3\xBC\r\n\"\xE9";
            table.SetCell(c, r, c == 17 && r % 5 == 0 ? std::string() : text);
        }
    table.MoveColumn(4, 0);
    std::string expected = Lines({kCharset, kTableTag});
    for (int r = 0; r < rows; ++r) {
        expected += "<tr>\r\n";
        for (int d = 0; d < table.ColCount(); ++d) {
            const std::string& text = table.Cell(table.StoredColumnOf(d), r);
            std::string cell;
            AppendHtmlCellText(cell, text, false);
            if (cell.empty())
                cell = "<br>";
            if (r < table.FixedRows())
                expected += kFixed + "<B>" + cell + "</B></td>\r\n";
            else if (d < table.FixedCols())
                expected += kFixed + cell + "</td>\r\n";
            else
                expected += "<td nowrap>" + cell + "</td>\r\n";
        }
        expected += "</tr>\r\n";
    }
    expected += "</table><p>\r\n";
    const HtmlDocument doc = BuildHtmlDocument(table, THTMLSettings{});
    EXPECT_EQ(doc.Size(), expected.size());
    EXPECT_TRUE(doc.Text() == expected) << "the document differs";
    EXPECT_LT(doc.HeldBytes(), doc.Size() + doc.Size() / 10);
}

TEST(HtmlFile, ADeviceThatRefusesBytesFailsWithItsReason) {
    ReportTable table;
    for (const qint64 capacity : {0, 1000}) {
        FullDevice device(capacity);
        try {
            WriteHtml(table, THTMLSettings{}, device);
            ADD_FAILURE() << "no error";
        } catch (const EExportWriteError& e) {
            EXPECT_EQ(e.Reason(), "No space left on device");
        }
    }
}

} // namespace
