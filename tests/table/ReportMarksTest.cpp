// Marks on the report's cells follow their member and column wherever the rows and columns go.
#include <gtest/gtest.h>

#include "table/ReportColumns.h"
#include "table/ReportMarks.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

// Three members with a comment each; bob's comment changed and carol was added.
struct Marked {
    Marked() {
        table.SetRowCount(4);
        const char* names[] = {"alice", "bob", "carol"};
        for (int r = 1; r <= 3; ++r) {
            table.SetCell(0, r, names[r - 1]);
            table.SetCell(5, r, std::string("comment of ") + names[r - 1]);
        }
        marks.MarkCell("bob", "Comment", "Comment was (empty)");
        marks.MarkRow("carol", "Not in the snapshot");
    }
    // The mark of the cell showing `text`, found by scanning the table as a view would.
    ReportMarks::Mark MarkOf(const std::string& text) const {
        for (int r = 0; r < table.RowCount(); ++r)
            for (int c = 0; c < table.ColCount() + table.ConcealedCount(); ++c)
                if (table.Cell(c, r) == text)
                    return marks.At(table, c, r);
        ADD_FAILURE() << text << " is in no cell";
        return {};
    }

    ReportTable table;
    ReportMarks marks;
};

TEST(ReportMarks, StayOnTheirCellsWhenRowsAndColumnsMove) {
    const struct {
        const char* name;
        void (*move)(ReportTable&);
    } moves[] = {
        {"as written", [](ReportTable&) {}},
        {"rows swapped", [](ReportTable& t) { t.SwapRows(1, 3); }},
        {"row moved", [](ReportTable& t) { t.MoveRow(3, 1); }},
        {"column hidden", [](ReportTable& t) { t.ConcealColumn(2); }},
        {"column moved", [](ReportTable& t) { t.MoveColumn(t.ShownColumnOf(5), 2); }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        Marked t;
        m.move(t.table);
        ASSERT_EQ(t.MarkOf("comment of bob").kind, CellMark::Changed);
        EXPECT_EQ(*t.MarkOf("comment of bob").tip, "Comment was (empty)");
        EXPECT_EQ(t.MarkOf("bob").kind, CellMark::None);
        EXPECT_EQ(t.MarkOf("comment of alice").kind, CellMark::None);
        EXPECT_EQ(t.MarkOf("carol").kind, CellMark::Added);
        EXPECT_EQ(t.MarkOf("comment of carol").kind, CellMark::Added);
        // The titles themselves are never marked.
        EXPECT_EQ(t.MarkOf("Comment").kind, CellMark::None);
    }
}

TEST(ReportMarks, ATableWithoutItsUserIdColumnShowsNone) {
    Marked t;
    t.table.SetCell(0, 0, "Change");
    EXPECT_EQ(t.MarkOf("comment of bob").kind, CellMark::None);
}

} // namespace
} // namespace kolmaro
