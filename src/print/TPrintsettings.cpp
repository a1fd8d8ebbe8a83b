#include "print/TPrintsettings.h"

namespace kolmaro {

TPrintsettings TPrintsettings::FormResource() {
    TPrintsettings s;
    s.PagePrefix = "page";
    // The design names the window's own font for all three; that is also the platform's default.
    s.Font = PrintFont{};
    s.HeaderFont = PrintFont{};
    s.FooterFont = PrintFont{};
    return s;
}

TPrintsettings TPrintsettings::ReadDefaults() {
    TPrintsettings s = FormResource();
    s.ColumnSpacing = 20;
    s.RowSpacing = 20;
    s.TitleSpacing = 20;
    s.FixedHeight = 0;
    s.FixedWidth = 0;
    s.Centered = true;
    s.NoAutoSize = false;
    s.UseFixedHeight = false;
    s.UseFixedWidth = false;
    s.RepeatFixedRows = false;
    s.RepeatFixedCols = false;
    s.Borders = pbNoborder;
    s.BorderStyle = psSolid;
    s.Date = ppNone;
    s.PageNr = ppNone;
    s.Title = ppNone;
    s.Time = ppNone;
    s.DateFormat.clear();
    s.TitleText.clear();
    s.FooterSize = 100;
    s.HeaderSize = 100;
    s.LeftSize = 100;
    s.RightSize = 100;
    s.FitToPage = fpNever;
    // Style bits only add to the style the font had, which the design leaves plain.
    const PrintFont arial{"Arial", 10, s.Font.Style, clBlack};
    s.Font = arial;
    s.HeaderFont = arial;
    s.FooterFont = arial;
    s.PageNumSep.clear();
    s.PageSuffix.clear();
    s.PagePrefix.clear();
    s.Orientation = poPortrait;
    s.TitleLines.clear();
    return s;
}

} // namespace kolmaro
