// The CSV writer, byte for byte, on a buffer.
#include <QBuffer>

#include <gtest/gtest.h>

#include "export/CsvFile.h"
#include "table/ReportTable.h"

using namespace kolmaro;

namespace {

std::string Csv(const ReportTable& table) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteCsv(table, buffer));
    return buffer.data().toStdString();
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
                      FieldCase{"LfOnly", "a\nb", "\"a\nb\""},
                      FieldCase{"CrOnly", "a\rb", "\"a\rb\""},
                      FieldCase{"NonAscii", "J\xC3\xBCrgen", "J\xC3\xBCrgen"},
                      FieldCase{"InvalidUtf8",
                                "a\xFF"
                                "b\xC3",
                                "a\xEF\xBF\xBD"
                                "b\xEF\xBF\xBD"}),
    [](const auto& test) { return std::string(test.param.name); });

// A fresh main-window table: its 18 titles, then 39 rows of empty fields.
TEST(CsvFile, FreshTableWritesTitlesAndEmptyRows) {
    ReportTable table;
    std::string expected = "UserID";
    for (int c = 1; c < 18; ++c)
        expected += "," + table.Cell(c, 0);
    expected += "\r\n";
    std::string empty = "\"\"";
    for (int c = 1; c < 18; ++c)
        empty += ",\"\"";
    for (int r = 1; r < 40; ++r)
        expected += empty + "\r\n";
    EXPECT_EQ(Csv(table), expected);
}

} // namespace
