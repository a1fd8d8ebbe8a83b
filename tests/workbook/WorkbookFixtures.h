#pragma once
// Blocks of values, saves and folder listings the workbook tests share.
#include <QDir>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "support/WorkbookReaders.h"
#include "workbook/XlsxServer.h"

namespace kolmaro::test {

class RowsBlock final : public automation::ValueBlock {
public:
    explicit RowsBlock(TextRows rows) : rows_(std::move(rows)) {}
    int Rows() const override { return int(rows_.size()); }
    int Columns() const override { return rows_.empty() ? 0 : int(rows_[0].size()); }
    std::string_view Text(int row, int column, std::string&) const override {
        return rows_[std::size_t(row)][std::size_t(column)];
    }

private:
    TextRows rows_;
};

// A block computed cell by cell, for tables too big to keep twice.
class ComputedBlock final : public automation::ValueBlock {
public:
    ComputedBlock(int rows, int columns, std::function<std::string(int, int)> text)
        : rows_(rows), columns_(columns), text_(std::move(text)) {}
    int Rows() const override { return rows_; }
    int Columns() const override { return columns_; }
    std::string_view Text(int row, int column, std::string& scratch) const override {
        scratch = text_(row, column);
        return scratch;
    }

private:
    int rows_, columns_;
    std::function<std::string(int, int)> text_;
};

inline std::string ColumnName(int columns) {
    std::string name;
    for (int n = columns; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

// Saves the block in one sheet named "Kolmaro" the way the report does.
inline void SaveBlock(const automation::XlsxServerOptions& options,
                      const automation::ValueBlock& block, const std::string& fileName) {
    auto app = automation::StartXlsxServer(options);
    auto book = app->WorkBooks()->Add();
    auto sheet = book->WorkSheets()->Add();
    sheet->SetName("Kolmaro");
    sheet->Range("A1:" + ColumnName(block.Columns()) + std::to_string(block.Rows()))
        ->SetValue(block);
    book->SaveAs(fileName);
    app->Quit();
}

// The message of the save's failure, or "" when it succeeded.
inline std::string SaveMessage(const automation::XlsxServerOptions& options,
                               const automation::ValueBlock& block, const std::string& fileName) {
    try {
        SaveBlock(options, block, fileName);
    } catch (const automation::EAutomationError& e) {
        return e.what();
    }
    return "";
}

// 2000 rows of 18 cells: some 700 kB of rows, a workbook of some 100 kB.
inline ComputedBlock MidSizedBlock() {
    return ComputedBlock(2000, 18,
                         [](int r, int c) { return std::to_string(r * 18 + c) + " text"; });
}

inline std::vector<std::string> FolderEntries(const QString& folder) {
    std::vector<std::string> names;
    for (const QString& n : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot))
        names.push_back(n.toStdString());
    return names;
}

} // namespace kolmaro::test
