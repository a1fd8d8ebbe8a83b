#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The markup of cell texts such as "<B>Admin</B> &amp; more". It knows B, I, U,
// FONT (face, size, color), BR, HR, UL and LI, and the entities &lt; &gt; &amp; &quot;; any other
// tag or entity is shown as the text it is. It draws text and lines only: nothing in a cell can
// make it read a file, load an image or follow a link. A FONT face longer than any font's name
// (255 bytes) is ignored.
namespace kolmaro::markup {

struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Empty: the cell's font.
    std::string face;
    // 0: the cell's size; 1-7: the HTML scale, 3 being the cell's size; 8 and more: points.
    int size = 0;
    // 0xRRGGBB; none: the cell's text colour.
    std::optional<std::uint32_t> color;
    friend bool operator==(const Style&, const Style&) = default;
};

struct Run {
    std::string text;
    Style style;
    friend bool operator==(const Run&, const Run&) = default;
};

struct Line {
    // A rule line is a horizontal line across the cell and holds no text.
    bool rule = false;
    // List nesting depth; lines of a list are indented by it.
    int listLevel = 0;
    // The line starts a list item.
    bool bullet = false;
    std::vector<Run> runs;
};

// What a CR, an LF or a CR LF in the text (outside a tag) is: a blank, as the grid shows it on
// its one line, or a line break like BR, as the printout and HTML files keep it.
enum class TextBreaks { Blank, Line };

// Splits markup into lines of styled runs; never fails, whatever the text.
std::vector<Line> ParseMarkup(std::string_view markup, TextBreaks breaks = TextBreaks::Blank);

// The text of the lines without styles, lines joined by "\n" (for tests and messages).
std::string PlainTextOf(const std::vector<Line>& lines);

} // namespace kolmaro::markup
