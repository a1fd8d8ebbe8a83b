#include "export/HtmlFile.h"

#include <QFile>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <span>
#include <system_error>
#include <thread>

#include "base/Utf8Text.h"
#include "table/MarkupText.h"
#include "table/ReportTable.h"

namespace kolmaro {

namespace {

// The document grows in pieces of at least this size.
constexpr std::size_t kPieceBytes = 1024 * 1024;
// A large table is built in at most this many parts at once, each of at least this many rows.
constexpr int kMostParts = 4;
constexpr int kRowsPerPart = 8192;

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

// The most bytes escaped text of `size` bytes can take: every byte a "&quot;".
constexpr std::size_t MaxEscapedBytes(std::size_t size) {
    return 6 * size;
}

// Writes plain text escaped for HTML, line breaks as "<br>", into room for MaxEscapedBytes;
// `found` is its ClassOf. Returns the end of what it wrote.
char* PutEscaped(char* out, std::string_view text, unsigned char found) {
    const auto put = [&](std::string_view piece) {
        if ((found & kNotAscii) == 0) {
            std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        } else {
            out = PutValidUtf8(out, piece);
        }
    };
    if ((found & kEscape) == 0) {
        put(text);
        return out;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((kByteClass[static_cast<unsigned char>(text[i])] & kEscape) == 0)
            continue;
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
        default: // '\n'
            replacement = "<br>";
            break;
        }
        put(text.substr(start, i - start));
        std::memcpy(out, replacement.data(), replacement.size());
        out += replacement.size();
        start = i + skip;
        i += skip - 1;
    }
    put(text.substr(start));
    return out;
}

void AppendEscaped(std::string& out, std::string_view text, unsigned char found) {
    const std::size_t before = out.size();
    out.resize(before + MaxEscapedBytes(text.size()));
    char* const end = PutEscaped(out.data() + before, text, found);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendMarkup(std::string& out, std::string_view text) {
    // A line break in the text breaks the line, as it does in every other cell.
    const std::vector<markup::Line> lines = markup::ParseMarkup(text, markup::TextBreaks::Line);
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

namespace {

// Lines written into pieces that are sized up front, through a pointer into room made for each
// line's worst case, so that a cell costs no growth check; the pieces become a document's.
class PieceWriter {
public:
    // Room for a line of at most `size` bytes; Commit tells where it ended.
    char* Room(std::size_t size) {
        if (static_cast<std::size_t>(end_ - out_) < size)
            NewPiece(size);
        return out_;
    }
    void Commit(char* end) { out_ = end; }
    // Adds bytes of whole lines, CR LF included.
    void Lines(std::string_view lines) {
        if (lines.empty())
            return;
        char* out = Room(lines.size());
        std::memcpy(out, lines.data(), lines.size());
        Commit(out + lines.size());
    }
    void Line(std::string_view line) {
        char* out = Room(line.size() + 2);
        std::memcpy(out, line.data(), line.size());
        std::memcpy(out + line.size(), "\r\n", 2);
        Commit(out + line.size() + 2);
    }
    // The pieces, each cut to what it holds; the last one gives back the room it did not use.
    std::vector<std::string> Finish() {
        Close();
        if (!pieces_.empty() &&
            pieces_.back().capacity() - pieces_.back().size() > kPieceBytes / 16)
            pieces_.back().shrink_to_fit();
        return std::move(pieces_);
    }

private:
    void Close() {
        if (pieces_.empty())
            return;
        std::string& piece = pieces_.back();
        piece.resize(static_cast<std::size_t>(out_ - piece.data()));
    }
    void NewPiece(std::size_t size) {
        Close();
        pieces_.emplace_back();
        std::string& piece = pieces_.back();
        piece.resize(std::max(kPieceBytes, size));
        out_ = piece.data();
        end_ = out_ + piece.size();
    }

    std::vector<std::string> pieces_;
    char* out_ = nullptr;
    char* end_ = nullptr;
};

// The rows [first, last) of the table, as BuildHtmlDocument lays them out.
class RowWriter {
public:
    RowWriter(const ReportTable& table, const std::vector<int>& stored)
        : table_(table), stored_(stored),
          fixedCell_("<td nowrap BGCOLOR=\"" + std::string(kFixedCellColour) + "\">"),
          headerCell_(fixedCell_ + "<B>") {}

    // The rows [first, last) between the lines `head` and `tail`.
    std::vector<std::string> Rows(int first, int last, std::string_view head = {},
                                  std::string_view tail = {}) const {
        PieceWriter out;
        out.Lines(head);
        for (int r = first; r < last; ++r) {
            out.Line("<tr>");
            const std::span<const std::string> texts = table_.RowTexts(r);
            const bool header = r == 0 && table_.FixedRows() > 0;
            const bool fixedRow = r < table_.FixedRows();
            for (std::size_t d = 0; d < stored_.size(); ++d) {
                const auto col = static_cast<std::size_t>(stored_[d]);
                const std::string_view text =
                    col < texts.size() ? std::string_view(texts[col]) : "";
                if (header)
                    Cell(out, headerCell_, text, "</B></td>");
                else if (fixedRow || static_cast<int>(d) < table_.FixedCols())
                    Cell(out, fixedCell_, text, "</td>");
                else
                    Cell(out, "<td nowrap>", text, "</td>");
            }
            out.Line("</tr>");
        }
        out.Lines(tail);
        return out.Finish();
    }

private:
    // One line per cell: the opening tag, the text ("<br>" when it shows nothing), the closing
    // tags.
    void Cell(PieceWriter& out, std::string_view open, std::string_view text,
              std::string_view close) const {
        const unsigned char found = ClassOf(text);
        // Markup needs a "<"; most cells have none and skip the look for its tags.
        if ((found & kLess) != 0 && table_.CellTextKindOf(text) == CellKind::Markup) {
            std::string line(open);
            AppendMarkup(line, text);
            if (line.size() == open.size())
                line += "<br>";
            line.append(close);
            out.Line(line);
            return;
        }
        char* const begin =
            out.Room(open.size() + MaxEscapedBytes(text.size()) + 4 + close.size() + 2);
        std::memcpy(begin, open.data(), open.size());
        char* const textStart = begin + open.size();
        char* end = PutEscaped(textStart, text, found);
        if (end == textStart) {
            std::memcpy(end, "<br>", 4);
            end += 4;
        }
        std::memcpy(end, close.data(), close.size());
        end += close.size();
        std::memcpy(end, "\r\n", 2);
        out.Commit(end + 2);
    }

    const ReportTable& table_;
    const std::vector<int>& stored_;
    const std::string fixedCell_;
    const std::string headerCell_;
};

// How many parts a document of `rows` rows is built in, each on a thread of its own.
int PartsFor(int rows) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(std::min(cores, rows / kRowsPerPart), 1, kMostParts);
}

} // namespace

void HtmlDocument::AddPieces(std::vector<std::string> pieces) {
    for (std::string& piece : pieces) {
        size_ += piece.size();
        pieces_.push_back(std::move(piece));
    }
}

HtmlDocument BuildHtmlDocument(const ReportTable& table, const THTMLSettings& s) {
    const auto line = [](std::string_view text) { return std::string(text) + "\r\n"; };
    std::string head = line(kHtmlCharsetLine);
    if (!s.PrefixTag.empty())
        head += line(s.PrefixTag);
    const std::string style = s.TableStyle.empty() ? std::string() : " " + s.TableStyle;
    head +=
        line("<table border=\"" + std::to_string(s.BorderSize) + "\" cellspacing=\"" +
             std::to_string(s.CellSpacing) + "\" cellpadding=\"" + std::to_string(s.CellPadding) +
             "\"" + style + " width=\"" + std::to_string(s.Width) + "%\">");
    std::string tail = line("</table><p>");
    if (!s.SuffixTag.empty())
        tail += line(s.SuffixTag);

    std::vector<int> stored;
    for (int d = 0; d < table.ColCount(); ++d)
        stored.push_back(table.StoredColumnOf(d));
    const RowWriter rowWriter(table, stored);
    // A large table is built in parts on several threads, each part its own pieces; the
    // document is their pieces in order. The threads only read the table.
    const int rows = table.RowCount();
    const int parts = PartsFor(rows);
    const auto partStart = [&](int k) {
        return static_cast<int>(static_cast<long long>(rows) * k / parts);
    };
    std::vector<std::future<std::vector<std::string>>> later;
    for (int k = 1; k < parts; ++k) {
        const auto build = [&rowWriter, &tail, first = partStart(k), last = partStart(k + 1),
                            isLast = k == parts - 1] {
            return rowWriter.Rows(first, last, {}, isLast ? std::string_view(tail) : "");
        };
        try {
            later.push_back(std::async(std::launch::async, build));
        } catch (const std::system_error&) {
            later.push_back(std::async(std::launch::deferred, build)); // built when asked for
        }
    }
    HtmlDocument doc;
    doc.AddPieces(rowWriter.Rows(0, partStart(1), head, parts == 1 ? std::string_view(tail) : ""));
    for (std::future<std::vector<std::string>>& part : later)
        doc.AddPieces(part.get());
    return doc;
}

namespace {

void WriteDocument(const HtmlDocument& doc, const std::string& header, const std::string& footer,
                   QIODevice& device) {
    EarlyWriteBack writeBack(device);
    WriteToDevice(device, header);
    writeBack.Written(header.size());
    for (const std::string& piece : doc.Pieces()) {
        WriteToDevice(device, piece);
        writeBack.Written(piece.size());
    }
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
