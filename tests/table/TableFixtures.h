#pragma once
// Texts the table tests write, shared by the model and the view tests.
#include <string>
#include <vector>

#include "locale/RegionalSettings.h"
#include "support/ColumnTitles.h"
#include "table/ReportTable.h"

namespace kolmaro::testing {

inline const std::vector<std::string>& kTitles = test::kColumnTitles;

// "c<column>r<row>", the text the tests write into each cell.
inline std::string CellText(int col, int row) {
    std::string text = "c";
    text += std::to_string(col);
    text += 'r';
    text += std::to_string(row);
    return text;
}

// German dates, times and number separators: "14.03.2005 10:22:31", "1.234,5".
inline RegionalSettings GermanSettings() {
    RegionalSettings rs;
    rs.shortDateFormat = "dd/mm/yyyy";
    rs.longTimeFormat = "hh:nn:ss";
    rs.dateSeparator = '.';
    rs.decimalSeparator = ',';
    rs.thousandSeparator = '.';
    return rs;
}

} // namespace kolmaro::testing
