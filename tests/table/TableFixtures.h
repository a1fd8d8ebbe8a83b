#pragma once
// Texts the table tests write, shared by the model and the view tests.
#include <string>
#include <vector>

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

} // namespace kolmaro::testing
