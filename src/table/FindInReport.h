#pragma once
#include "locale/RegionalSettings.h"
#include "table/ReportTable.h"

#include <string>

namespace kolmaro {

// How the Find command looks for its text.
struct FindOptions {
    bool caseSensitive = false;
    // The whole cell must equal the text (ignoring case unless caseSensitive).
    bool wholeCell = false;
    // The text is a match expression that the whole cell must satisfy.
    bool useExpressions = false;
    // Scan each row from left to right, then the next row; otherwise each column top-down.
    bool rowByRow = false;
    bool currentColumnOnly = false;
    bool currentRowOnly = false;
};

// A cell by shown column and row; (-1, -1) for none.
struct FoundCell {
    int col = -1;
    int row = -1;
    friend bool operator==(const FoundCell&, const FoundCell&) = default;
};

// The search state of a report table between Find First and Find Next: the text, the options
// and the last match. The fixed row and column are never searched, nor hidden columns.
class ReportFinder {
public:
    explicit ReportFinder(const RegionalSettings& settings) : settings_(settings) {}

    // Keeps text and options and returns the first match in the scope, remembered as the last
    // match; (-1, -1) and the last match unchanged when there is none.
    FoundCell SearchFirstCell(const ReportTable& table, const std::string& text,
                              const FindOptions& options);
    // The next match after the last one in scan order: the rest of the last match's line, then
    // the scope's lines up to the current row or column when the scope is one (from the scope's
    // start after a miss); (-1, -1), remembered as the last match, when there is none.
    FoundCell SearchNextCell(const ReportTable& table);
    // Whether the cell at shown column `col`, row `row` matches the kept text and options.
    bool MatchCellText(const ReportTable& table, int col, int row) const;

    FoundCell LastMatch() const { return lastMatch_; }
    const std::string& Text() const { return text_; }
    const FindOptions& Options() const { return options_; }
    void SetRegionalSettings(const RegionalSettings& settings) {
        settings_ = settings;
        upperText_ = LocaleUpperCase(text_, settings_); // the case rules may have changed
    }

private:
    struct Scope {
        int firstCol, lastCol, firstRow, lastRow;
    };
    // The cells the options allow, or false when the table has no normal cell.
    bool ScopeOf(const ReportTable& table, Scope& scope) const;
    FoundCell Scan(const ReportTable& table, const Scope& scope, FoundCell after);

    RegionalSettings settings_;
    std::string text_;
    std::string upperText_;
    FindOptions options_;
    FoundCell lastMatch_{0, 0};
};

} // namespace kolmaro
