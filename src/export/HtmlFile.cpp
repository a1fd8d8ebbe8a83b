#include "export/HtmlFile.h"

#include <QFile>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <span>

#include "export/Utf8Text.h"
#include "table/MarkupText.h"
#include "table/ReportTable.h"

namespace kolmaro {

namespace {

// The document grows in pieces of at least this size.
constexpr std::size_t kPieceBytes = 1024 * 1024;

// What a byte asks of a cell: an entity or a break instead of itself, or a check of its UTF-8;
// and whether the text may be markup at all. One pass over a cell with this table finds them.
enum : unsigned char { kEscape = 1, kNotAscii = 2, kLess = 4 };
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> table{};
    for (const unsigned char c : {'&', '>', '"', '\r', '\n'})
        table[c] = kEscape;
    table['<'] = kEscape | kLess;
    for (int c = 0x80; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = kNotAscii;
    return table;
}();

unsigned char ClassOf(std::string_view text) {
    unsigned char found = 0;
    for (const char c : text)
        found |= kByteClass[static_cast<unsigned char>(c)];
    return found;
}

// Appends plain text escaped for HTML, line breaks as "<br>"; `found` is its ClassOf.
void AppendEscaped(std::string& out, std::string_view text, unsigned char found) {
    if ((found & kEscape) == 0) {
        if (found == 0)
            out.append(text);
        else
            AppendValidUtf8(out, text);
        return;
    }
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
            AppendEscaped(out, run.text, ClassOf(run.text));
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
        AppendEscaped(out, text, ClassOf(text));
}

void HtmlDocument::AddLine(std::string_view line) {
    BeginLine(line.size()).append(line);
    EndLine();
}

std::string& HtmlDocument::BeginLine(std::size_t size) {
    const std::size_t need = size + 2;
    if (pieces_.empty() || pieces_.back().size() + need > pieces_.back().capacity()) {
        pieces_.emplace_back();
        pieces_.back().reserve(std::max(kPieceBytes, need));
    }
    lineStart_ = pieces_.back().size();
    return pieces_.back();
}

void HtmlDocument::EndLine() {
    std::string& piece = pieces_.back();
    piece += "\r\n";
    size_ += piece.size() - lineStart_;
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

    std::span<const std::string> texts;
    // One line per cell, built in place: the opening tag, the text, the closing tags.
    const auto addCell = [&](std::string_view open, int storedCol, std::string_view close) {
        const auto col = static_cast<std::size_t>(storedCol);
        const std::string_view text = col < texts.size() ? std::string_view(texts[col]) : "";
        // An entity is at most six times its character.
        std::string& line = doc.BeginLine(open.size() + 6 * text.size() + close.size() + 4);
        line.append(open);
        const std::size_t before = line.size();
        const unsigned char found = ClassOf(text);
        // Markup needs a "<"; most cells have none and skip the look for its tags.
        if ((found & kLess) != 0 && table.CellTextKindOf(text) == CellKind::Markup)
            AppendMarkup(line, text);
        else
            AppendEscaped(line, text, found);
        if (line.size() == before)
            line += "<br>";
        line.append(close);
        doc.EndLine();
    };

    int firstBodyRow = 0;
    if (table.FixedRows() > 0) {
        doc.AddLine("<tr>");
        texts = table.RowTexts(0);
        const std::string open = fixedCell + "<B>";
        for (const int c : stored)
            addCell(open, c, "</B></td>");
        doc.AddLine("</tr>");
        firstBodyRow = 1;
    }
    for (int r = firstBodyRow; r < table.RowCount(); ++r) {
        doc.AddLine("<tr>");
        texts = table.RowTexts(r);
        const bool fixedRow = r < table.FixedRows();
        for (int d = 0; d < static_cast<int>(stored.size()); ++d)
            addCell(fixedRow || d < table.FixedCols() ? fixedCell : normalCell,
                    stored[static_cast<std::size_t>(d)], "</td>");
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
