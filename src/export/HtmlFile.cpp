#include "export/HtmlFile.h"

#include <QFile>
#include <QIODevice>
#include <QString>

#include <algorithm>

#include "export/Utf8Text.h"
#include "table/MarkupText.h"
#include "table/ReportTable.h"

namespace kolmaro {

namespace {

// The document grows in pieces of at least this size.
constexpr std::size_t kPieceBytes = 256 * 1024;

// Appends plain text escaped for HTML, line breaks as "<br>".
void AppendEscaped(std::string& out, std::string_view text) {
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        AppendValidUtf8(out, text.substr(start, end - start));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view replacement;
        std::size_t skip = 1;
        switch (text[i]) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        case '\r':
            replacement = "<br>";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                skip = 2;
            break;
        case '\n':
            replacement = "<br>";
            break;
        default:
            continue;
        }
        flush(i);
        out += replacement;
        start = i + skip;
        i += skip - 1;
    }
    flush(text.size());
}

void AppendMarkup(std::string& out, std::string_view text) {
    const std::vector<markup::Line> lines = markup::ParseMarkup(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const markup::Line& line = lines[i];
        if (line.rule) {
            out += "<hr>";
            continue;
        }
        if (i > 0 && !lines[i - 1].rule)
            out += "<br>";
        if (line.bullet)
            out += "&bull; ";
        for (const markup::Run& run : line.runs) {
            const markup::Style& s = run.style;
            if (s.bold)
                out += "<B>";
            if (s.italic)
                out += "<I>";
            if (s.underline)
                out += "<U>";
            AppendEscaped(out, run.text);
            if (s.underline)
                out += "</U>";
            if (s.italic)
                out += "</I>";
            if (s.bold)
                out += "</B>";
        }
    }
}

// The lines of a header or footer file, each with CR LF; nothing when it cannot be read.
std::string FileLines(const std::string& fileName) {
    std::string out;
    if (fileName.empty())
        return out;
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    std::string_view rest(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        out.append(rest.substr(0, end));
        out += "\r\n";
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return out;
}

} // namespace

void AppendHtmlCellText(std::string& out, std::string_view text, bool markup) {
    if (markup)
        AppendMarkup(out, text);
    else
        AppendEscaped(out, text);
}

void HtmlDocument::AddLine(std::string_view line) {
    const std::size_t need = line.size() + 2;
    if (pieces_.empty() || pieces_.back().size() + need > pieces_.back().capacity()) {
        pieces_.emplace_back();
        pieces_.back().reserve(std::max(kPieceBytes, need));
    }
    pieces_.back().append(line);
    pieces_.back() += "\r\n";
    size_ += need;
}

std::size_t HtmlDocument::HeldBytes() const {
    std::size_t held = pieces_.capacity() * sizeof(std::string);
    for (const std::string& piece : pieces_)
        held += piece.capacity();
    return held;
}

std::string HtmlDocument::Text() const {
    std::string text;
    text.reserve(size_);
    for (const std::string& piece : pieces_)
        text += piece;
    return text;
}

HtmlDocument BuildHtmlDocument(const ReportTable& table, const THTMLSettings& s) {
    HtmlDocument doc;
    doc.AddLine(kHtmlCharsetLine);
    if (!s.PrefixTag.empty())
        doc.AddLine(s.PrefixTag);

    const std::string style = s.TableStyle.empty() ? std::string() : " " + s.TableStyle;
    doc.AddLine("<table border=\"" + std::to_string(s.BorderSize) + "\" cellspacing=\"" +
                std::to_string(s.CellSpacing) + "\" cellpadding=\"" +
                std::to_string(s.CellPadding) + "\"" + style + " width=\"" +
                std::to_string(s.Width) + "%\">");

    std::vector<int> stored;
    for (int d = 0; d < table.ColCount(); ++d)
        stored.push_back(table.StoredColumnOf(d));
    const std::string fixedCell = "<td nowrap BGCOLOR=\"" + std::string(kFixedCellColour) + "\">";
    const std::string normalCell = "<td nowrap>";

    std::string line;
    const auto appendText = [&](int storedCol, int row) {
        const std::string& text = table.Cell(storedCol, row);
        const std::size_t before = line.size();
        AppendHtmlCellText(line, text, table.CellTextKindOf(text) == CellKind::Markup);
        if (line.size() == before)
            line += "<br>";
    };

    int firstBodyRow = 0;
    if (table.FixedRows() > 0) {
        doc.AddLine("<tr>");
        for (const int c : stored) {
            line.assign(fixedCell);
            line += "<B>";
            appendText(c, 0);
            line += "</B></td>";
            doc.AddLine(line);
        }
        doc.AddLine("</tr>");
        firstBodyRow = 1;
    }
    for (int r = firstBodyRow; r < table.RowCount(); ++r) {
        doc.AddLine("<tr>");
        const bool fixedRow = r < table.FixedRows();
        for (int d = 0; d < static_cast<int>(stored.size()); ++d) {
            line.assign(fixedRow || d < table.FixedCols() ? fixedCell : normalCell);
            appendText(stored[static_cast<std::size_t>(d)], r);
            line += "</td>";
            doc.AddLine(line);
        }
        doc.AddLine("</tr>");
    }
    doc.AddLine("</table><p>");
    if (!s.SuffixTag.empty())
        doc.AddLine(s.SuffixTag);
    return doc;
}

namespace {

void WriteDocument(const HtmlDocument& doc, const std::string& header, const std::string& footer,
                   QIODevice& device) {
    WriteToDevice(device, header);
    for (const std::string& piece : doc.Pieces())
        WriteToDevice(device, piece);
    WriteToDevice(device, footer);
}

} // namespace

void WriteHtml(const ReportTable& table, const THTMLSettings& settings, QIODevice& device) {
    const HtmlDocument doc = BuildHtmlDocument(table, settings);
    WriteDocument(doc, FileLines(settings.HeaderFile), FileLines(settings.FooterFile), device);
}

void WriteHtmlFile(const ReportTable& table, const THTMLSettings& settings,
                   const std::string& fileName) {
    const HtmlDocument doc = BuildHtmlDocument(table, settings);
    // Everything is in memory before the file is created.
    const std::string header = FileLines(settings.HeaderFile);
    const std::string footer = FileLines(settings.FooterFile);
    WriteFileAtomically(fileName, [&](QIODevice& device) {
        WriteDocument(doc, header, footer, device);
        return true;
    });
}

} // namespace kolmaro
