#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportFile.h"

class QIODevice;

namespace kolmaro {

class ReportTable;

// How the HTML writer lays out its table.
struct THTMLSettings {
    int BorderSize = 1;
    int CellSpacing = 0;
    int CellPadding = 0;
    int Width = 100; // percent
    // Further attributes for the table tag, written as they are (a setting, not report data).
    std::string TableStyle;
    // Lines written before the table tag and after the table.
    std::string PrefixTag;
    std::string SuffixTag;
    // Files whose lines are copied before and after everything else; skipped when unreadable.
    std::string HeaderFile;
    std::string FooterFile;
    // Colours and font styles of normal cells; this table gives its normal cells neither.
    bool SaveColor = true;
    bool SaveFonts = true;
};

// The colour of the header row and the fixed column, as "#RRGGBB".
inline constexpr std::string_view kFixedCellColour = "#C0C0C0";

// The first line of every HTML file: the fragment has no head to say how it is encoded, and a
// browser opening it directly would otherwise guess a legacy code page. It stays valid where the
// fragment is pasted into a page.
inline constexpr std::string_view kHtmlCharsetLine = "<meta charset=\"utf-8\">";

// Appends a cell's text as HTML: "&", "<", ">" and double quotes escaped, each line break (CR LF,
// CR or LF) as "<br>", bytes that are not UTF-8 as U+FFFD. Markup text (`markup`) is drawn as
// the grid draws it: its bold, italic and underline become tags built here, its line breaks
// (BR tags, CR LF, CR, LF) "<br>", its rules "<hr>", and all its text is escaped; any other tag
// in it is text. Appends
// nothing for a text that shows nothing.
void AppendHtmlCellText(std::string& out, std::string_view text, bool markup);

// An HTML document held in memory as consecutive pieces, so that a large one needs no single
// block of its whole size and never more than a little over its size.
class HtmlDocument {
public:
    // Adds pieces of whole lines built elsewhere after the lines so far.
    void AddPieces(std::vector<std::string> pieces);
    const std::vector<std::string>& Pieces() const { return pieces_; }
    std::size_t Size() const { return size_; }
    // The bytes held for the document, unused reserve included.
    std::size_t HeldBytes() const;
    std::string Text() const;

private:
    std::vector<std::string> pieces_;
    std::size_t size_ = 0;
};

// The table as an HTML table, one element per line: the charset line, the table tag, the header
// row in bold on the fixed colour, the body rows with the fixed column on that colour, and
// "</table><p>"; hidden columns are left out. The header and footer files are not read here.
HtmlDocument BuildHtmlDocument(const ReportTable& table, const THTMLSettings& settings);

// Writes the table as HTML to the device, header and footer files included; the whole document
// is built before the first byte is written. Raises EExportWriteError when the device refuses.
void WriteHtml(const ReportTable& table, const THTMLSettings& settings, QIODevice& device);

// WriteHtml into a file that is replaced only when it is complete (WriteFileAtomically); nothing
// is created when the document cannot be built.
void WriteHtmlFile(const ReportTable& table, const THTMLSettings& settings,
                   const std::string& fileName);

} // namespace kolmaro
