#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kolmaro {

// Where a header or footer item is printed. The settings file stores the ordinal.
enum TPrintPosition {
    ppNone = 0,
    ppTopLeft = 1,
    ppTopRight = 2,
    ppTopCenter = 3,
    ppBottomLeft = 4,
    ppBottomRight = 5,
    ppBottomCenter = 6,
};

// Which lines are drawn around and between the cells.
enum TPrintBorders {
    pbNoborder = 0,
    pbSingle = 1,
    pbDouble = 2,
    pbVertical = 3,
    pbHorizontal = 4,
    pbAround = 5,
    pbAroundVertical = 6,
    pbAroundHorizontal = 7,
    pbCustom = 8,
};

// How the columns are scaled to the width of the page.
enum TFitToPage {
    fpNever = 0,
    fpGrow = 1,
    fpShrink = 2,
    fpAlways = 3,
    fpCustom = 4,
};

// Dash style of the border lines.
enum TPenStyle {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
    psInsideFrame = 6,
};

enum TPrinterOrientation {
    poPortrait = 0,
    poLandscape = 1,
};

// A colour as the settings file keeps it: 0x00BBGGRR for plain colours; values with the top bit
// set name a system colour by its index in the low byte.
using TColor = std::int32_t;
inline constexpr TColor clBlack = 0;
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);

// Font style bits, with the values the settings file stores them as.
using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;
inline constexpr TFontStyles kAllFontStyles = fsBold | fsItalic | fsUnderline | fsStrikeOut;

// A font of the printed report, by name as the settings file names it ("Arial", "MS Sans Serif");
// PrintFonts.h turns the name into a face installed here.
struct PrintFont {
    std::string Name = "MS Sans Serif";
    // Whole points. The window's designed height of -11 pixels at 96 pixels per inch is 8 points.
    int Size = 8;
    TFontStyles Style = 0;
    TColor Color = clWindowText;

    friend bool operator==(const PrintFont&, const PrintFont&) = default;
};

// The print settings of the report table, read by the page layout every time the report is
// printed. A plain value: the fonts and the title lines are held by value, so assigning one
// copies it. Sizes are in tenths of a millimetre on paper.
//
// Three sets of values matter: the members' initialisers are the values as created; FormResource()
// is what the main window's design then sets; ReadDefaults() is what reading a settings file
// without any of its keys gives, the values of a first run.
struct TPrintsettings {
    int FooterSize = 0; // distance kept free below the footer text
    int HeaderSize = 0; // from the top of the printable area to the header text
    TPrintPosition Time = ppNone;
    TPrintPosition Date = ppNone;
    std::string DateFormat = "dd/mm/yyyy"; // date format of the date, in "dd", "mm", "yyyy"
    TPrintPosition PageNr = ppNone;
    TPrintPosition Title = ppNone;
    std::string TitleText;               // when not empty, printed instead of the first title line
    std::vector<std::string> TitleLines; // without line ends
    PrintFont Font;                      // the cells
    PrintFont HeaderFont;
    PrintFont FooterFont;
    TPrintBorders Borders = pbNoborder;
    TPenStyle BorderStyle = psSolid;
    bool Centered = false; // centre the table horizontally
    bool RepeatFixedRows = false;
    bool RepeatFixedCols = false;
    int LeftSize = 0;
    int RightSize = 0;
    int ColumnSpacing = 0; // extra space per column
    int RowSpacing = 0;    // extra space per row
    int TitleSpacing = 0;  // between the header block and the table
    TPrinterOrientation Orientation = poPortrait;
    std::string PagePrefix; // printed before the page number
    std::string PageSuffix; // printed after the page number
    int FixedWidth = 0;     // every column's width under UseFixedWidth
    int FixedHeight = 0;    // every row's height under UseFixedHeight
    bool UseFixedHeight = false;
    bool UseFixedWidth = false; // also drops the column spacing
    TFitToPage FitToPage = fpNever;
    std::string JobName;          // document name of the print job; never stored
    std::string PageNumSep = "/"; // between page number and page count
    bool NoAutoSize = false;      // column widths from the screen instead of the text
    bool PrintGraphics = false;   // cell pictures; never stored

    // The values as created, then changed as the main window's design sets them.
    static TPrintsettings FormResource();
    // The values a first run prints with: FormResource() with every stored property set to its
    // read default.
    static TPrintsettings ReadDefaults();

    friend bool operator==(const TPrintsettings&, const TPrintsettings&) = default;
};

} // namespace kolmaro
