// The CSV writer, byte for byte, on a buffer.
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "export/CsvFile.h"
#include "export/ExportFixtures.h"
#include "support/ColumnTitles.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

std::string Csv(const ReportTable& table) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteCsv(table, buffer));
    return buffer.data().toStdString();
}

std::string Repeat(const std::string& field, int count) {
    std::string line = field;
    for (int i = 1; i < count; ++i)
        line += "," + field;
    return line;
}

struct FieldCase {
    const char* name;
    std::string text;
    std::string field;
};

class CsvField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvField, IsWrittenAsReadersSplitIt) {
    std::string line;
    AppendCsvField(line, GetParam().text);
    EXPECT_EQ(line, GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CsvField,
    ::testing::Values(FieldCase{"Empty", "", "\"\""}, FieldCase{"Space", " ", " "},
                      FieldCase{"Plain", "Administrator", "Administrator"},
                      FieldCase{"Comma", "Smith, John", "\"Smith, John\""},
                      FieldCase{"QuoteOnly", "say \"hi\"", "\"say \"\"hi\"\"\""},
                      FieldCase{"LeadingQuote", "\"quoted", "\"\"\"quoted\""},
                      FieldCase{"QuoteAndComma", "a,\"b", "\"a,\"\"b\""},
                      FieldCase{"CrLfAndComma", "a,\r\nb", "\"a,\nb\""},
                      FieldCase{"CrLfOnly", "line 1\r\nline 2", "\"line 1\nline 2\""},
                      FieldCase{"TwoCrLf", "a\r\n\r\nb", "\"a\n\nb\""},
                      FieldCase{"LfOnly", "a\nb", "\"a\nb\""},
                      FieldCase{"CrOnly", "a\rb", "\"a\rb\""},
                      FieldCase{"CrAtEnd", "a\r", "\"a\r\""},
                      FieldCase{"OnlyQuote", "\"", "\"\"\"\""}, FieldCase{"Tab", "a\tb", "a\tb"},
                      FieldCase{"NonAscii", "J\xC3\xBCrgen", "J\xC3\xBCrgen"},
                      FieldCase{"InvalidUtf8",
                                "a\xFF"
                                "b\xC3",
                                "a\xEF\xBF\xBD"
                                "b\xEF\xBF\xBD"},
                      FieldCase{"InvalidUtf8Quoted", "\xE9,\"", "\"\xEF\xBF\xBD,\"\"\""}),
    [](const auto& test) { return std::string(test.param.name); });

struct TableCase {
    const char* name;
    std::function<void(ReportTable&)> build;
    std::string csv;
};

class CsvTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(CsvTable, IsWrittenLineByLine) {
    ReportTable table;
    GetParam().build(table);
    EXPECT_EQ(Csv(table), GetParam().csv);
}

const std::string kTitleLine =
    "UserID,PWD Age,Privilege,HomeDirDrive,Home Dir,Comment,ScriptPath,Full Name,User Comment,"
    "Last Logon,Last Logoff,Acct Expires,Bad Pwds,NumLogons,Profile,Pwd Exp,Domain Groups,Local "
    "Groups\r\n";

std::string FreshTable() {
    std::string csv = kTitleLine;
    for (int r = 1; r < 40; ++r)
        csv += Repeat("\"\"", 18) + "\r\n";
    return csv;
}

void TwoUsers(ReportTable& t) {
    t.SetRowCount(3);
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 18; ++c)
            t.SetCell(c, r, "c" + std::to_string(c) + "r" + std::to_string(r));
}

std::string TwoUsersWithout(int hidden) {
    std::string csv;
    for (int r = 0; r <= 2; ++r) {
        std::string line;
        for (int c = 0; c < 18; ++c) {
            if (c == hidden)
                continue;
            if (!line.empty())
                line += ',';
            line += r == 0 ? test::kColumnTitles[static_cast<std::size_t>(c)]
                           : "c" + std::to_string(c) + "r" + std::to_string(r);
        }
        csv += line + "\r\n";
    }
    return csv;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CsvTable,
    ::testing::Values(
        TableCase{"FreshTable", [](ReportTable&) {}, FreshTable()},
        TableCase{"HeaderRowOnly", [](ReportTable& g) { g.SetRowCount(1); }, kTitleLine},
        TableCase{"NobodyDisplayed", [](ReportTable& g) { g.SetDataRowCount(0); }, kTitleLine},
        TableCase{"TwoUsers", TwoUsers, TwoUsersWithout(-1)},
        TableCase{"HiddenColumn",
                  [](ReportTable& g) {
                      TwoUsers(g);
                      g.ConcealColumn(1);
                  },
                  TwoUsersWithout(1)},
        TableCase{"LastColumnHidden",
                  [](ReportTable& g) {
                      TwoUsers(g);
                      g.ConcealColumn(17);
                  },
                  TwoUsersWithout(17)},
        TableCase{"MovedColumnInScreenOrder",
                  [](ReportTable& g) {
                      g.SetColCount(3);
                      g.SetRowCount(2);
                      g.SetCell(0, 1, "a");
                      g.SetCell(1, 1, "b");
                      g.SetCell(2, 1, "c");
                      g.MoveColumn(2, 1);
                  },
                  "UserID,Privilege,PWD Age\r\na,c,b\r\n"},
        TableCase{"MultiLineCellsKeepTheirLines",
                  [](ReportTable& g) {
                      g.SetColCount(2);
                      g.SetRowCount(2);
                      g.SetCell(0, 1, "x\r\ny");
                      g.SetCell(1, 1, "p, q\r\n\"r\"");
                  },
                  "UserID,PWD Age\r\n\"x\ny\",\"p, q\n\"\"r\"\"\"\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CsvFile, WritesUtf8WithoutByteOrderMark) {
    ReportTable table;
    table.SetCell(0, 0,
                  "\xC3\x9C"
                  "ber");
    EXPECT_EQ(Csv(table).substr(0, 4), "\xC3\x9C"
                                       "be");
}

TEST(CsvFile, ProgressIsToldEveryRowAndCanStopTheSave) {
    ReportTable table;
    TwoUsers(table);
    for (const int stopAfter : {1, 2, 3, 0}) {
        SCOPED_TRACE(stopAfter);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        std::vector<std::pair<int, int>> told;
        const bool done = WriteCsv(table, buffer, [&](int rows, int all) {
            told.emplace_back(rows, all);
            return rows != stopAfter;
        });
        EXPECT_EQ(done, stopAfter == 0);
        const int last = stopAfter == 0 ? 3 : stopAfter;
        ASSERT_EQ(told.size(), static_cast<std::size_t>(last));
        for (int i = 0; i < last; ++i)
            EXPECT_EQ(told[static_cast<std::size_t>(i)], std::make_pair(i + 1, 3));
    }
}

TEST(CsvFile, ADeviceThatRefusesBytesFailsTheSaveWithItsReason) {
    ReportTable table;
    FillHostileTable(table);
    for (const qint64 capacity : {0, 100, 70 * 1024}) {
        SCOPED_TRACE(capacity);
        FullDevice device(capacity);
        try {
            WriteCsv(table, device);
            FAIL() << "no error";
        } catch (const EExportWriteError& e) {
            EXPECT_EQ(e.Reason(), "No space left on device");
        }
    }
}

// A large table is formatted in blocks, several at a time, and written in order; whatever the
// blocks' edges cut, the file must be the rows' fields one after another.
struct LargeTableCase {
    const char* name;
    int rows;
    // The text of stored column c in row r.
    std::function<std::string(int c, int r)> cell;
    bool hideAndMove = false;
};

class CsvLargeTable : public ::testing::TestWithParam<LargeTableCase> {};

TEST_P(CsvLargeTable, IsTheRowsInOrderWhereverTheBlocksEnd) {
    const LargeTableCase& test = GetParam();
    ReportTable table;
    table.SetRowCount(test.rows);
    for (int r = 0; r < test.rows; ++r)
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, test.cell(c, r));
    if (test.hideAndMove) {
        table.ConcealColumn(2);
        table.MoveColumn(5, 0);
    }
    std::string expected;
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int d = 0; d < table.ColCount(); ++d) {
            if (d > 0)
                expected += ',';
            AppendCsvField(expected, table.Cell(table.StoredColumnOf(d), r));
        }
        expected += "\r\n";
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int told = 0;
    EXPECT_TRUE(WriteCsv(table, buffer, [&](int rows, int all) {
        EXPECT_EQ(rows, told + 1);
        EXPECT_EQ(all, table.RowCount());
        told = rows;
        return true;
    }));
    EXPECT_EQ(told, table.RowCount());
    EXPECT_TRUE(buffer.data().toStdString() == expected) << "the buffer differs";

    const QTemporaryDir dir;
    const std::string name = dir.filePath("large.csv").toStdString();
    EXPECT_TRUE(WriteCsvFile(table, name));
    QFile file(QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().toStdString() == expected) << "the file differs";

    // Stopping in the middle stops at that row, with blocks after it already formatted.
    QBuffer stopped;
    stopped.open(QIODevice::WriteOnly);
    const int stopAt = table.RowCount() * 2 / 3;
    int last = 0;
    EXPECT_FALSE(WriteCsv(table, stopped, [&](int rows, int) {
        last = rows;
        return rows != stopAt;
    }));
    EXPECT_EQ(last, stopAt);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CsvLargeTable,
    ::testing::Values(
        LargeTableCase{"ManySmallRows", 30000,
                       [](int c, int r) {
                           // All but the long text, which would make the table huge.
                           static const std::vector<NamedText> texts = HostileTexts();
                           return texts[static_cast<std::size_t>(r + c) % (texts.size() - 1)].text +
                                  std::to_string(r);
                       }},
        LargeTableCase{"ACellLargerThanABlock", 20000,
                       [](int c, int r) {
                           if (r == 9000 && c == 4) {
                               std::string big;
                               while (big.size() < 3 * 1024 * 1024)
                                   big += "\xC3\xBC \"q\", \r\n \xE9";
                               return big;
                           }
                           return "r" + std::to_string(r) + "c" + std::to_string(c);
                       }},
        LargeTableCase{"UnevenRowsWithMultibyteText", 40000,
                       [](int c, int r) {
                           std::string text = "\xE6\x9D\xB1\xE4\xBA\xAC " + std::to_string(r);
                           if (r % 997 == 0)
                               while (text.size() < 20000)
                                   text += "\xF0\x9F\x98\x80, \"";
                           return c == 17 && r % 3 == 0 ? std::string() : text;
                       },
                       true}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
