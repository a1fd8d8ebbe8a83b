// Saved files read back by real readers: Python's csv module and html.parser, and LibreOffice.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "export/CsvFile.h"
#include "export/ExportFixtures.h"
#include "export/HtmlFile.h"
#include "table/MarkupText.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

// Debian's own interpreter: the first python3 on PATH may be another one without its modules.
const QString kPython = QStringLiteral("/usr/bin/python3");

using Rows = std::vector<std::vector<std::string>>;

QByteArray RunTool(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(timeoutMs)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

Rows RowsOf(const QJsonArray& array) {
    Rows rows;
    for (const QJsonValue& row : array) {
        rows.emplace_back();
        for (const QJsonValue& cell : row.toArray())
            rows.back().push_back(cell.toString().toStdString());
    }
    return rows;
}

Rows ReadCsv(const QString& path) {
    return RowsOf(
        QJsonDocument::fromJson(
            RunTool(kPython, {QStringLiteral(KOLMARO_EXPORT_TEST_DIR "/read_csv.py"), path}))
            .array());
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What a CSV reader gets: a quoted field's CR LF was written as LF.
Rows CsvExpected(const ReportTable& table) {
    Rows rows = HostileCellsAsRead(table);
    for (auto& row : rows)
        for (std::string& cell : row)
            cell = Replace(cell, "\r\n", "\n");
    return rows;
}

void ExpectSameRows(const Rows& got, const Rows& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t r = 0; r < got.size(); ++r) {
        ASSERT_EQ(got[r].size(), expected[r].size()) << "row " << r;
        for (std::size_t c = 0; c < got[r].size(); ++c)
            EXPECT_EQ(got[r][c], expected[r][c]) << "row " << r << ", column " << c;
    }
}

class ReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(kPython))
            GTEST_SKIP() << "no /usr/bin/python3";
        ASSERT_TRUE(dir.isValid());
        FillHostileTable(table);
    }
    QTemporaryDir dir;
    ReportTable table;
};

TEST_F(ReadBack, PythonsCsvModuleGetsEveryCellBack) {
    const QString path = dir.filePath("report.csv");
    WriteCsvFile(table, path.toStdString());
    ExpectSameRows(ReadCsv(path), CsvExpected(table));
}

TEST_F(ReadBack, PythonsHtmlParserGetsEveryCellBackAndNoOtherTag) {
    const QString path = dir.filePath("report.html");
    WriteHtmlFile(table, THTMLSettings{}, path.toStdString());
    const QJsonObject result =
        QJsonDocument::fromJson(
            RunTool(kPython, {QStringLiteral(KOLMARO_EXPORT_TEST_DIR "/read_html.py"), path}))
            .object();

    // A browser shows each line break as one; markup shows as the grid draws it.
    Rows expected = HostileCellsAsRead(table);
    for (auto& row : expected) {
        for (std::string& cell : row) {
            if (table.CellTextKindOf(cell) == CellKind::Markup)
                cell = markup::PlainTextOf(markup::ParseMarkup(cell, markup::TextBreaks::Line));
            else
                cell = Replace(Replace(cell, "\r\n", "\n"), "\r", "\n");
        }
    }
    ExpectSameRows(RowsOf(result["rows"].toArray()), expected);

    QStringList tags;
    for (const QJsonValue& tag : result["tags"].toArray())
        tags.push_back(tag.toString());
    for (const QString& tag : tags)
        EXPECT_TRUE(QStringList({"b", "br", "meta", "p", "table", "td", "tr"}).contains(tag))
            << tag.toStdString();
}

// A markup cell keeps its line breaks, of the text as of its tags, as every other cell does.
TEST_F(ReadBack, PythonsHtmlParserGetsTheLinesOfMarkupCells) {
    ReportTable small;
    small.SetColCount(3);
    small.SetRowCount(2);
    small.SetCell(0, 1, "<b>First</b>\r\nsecond\nthird\rfourth<BR>fifth");
    small.SetCell(1, 1, "<I>one</I>\r\n");
    small.SetCell(2, 1, "plain\r\nlines\n");
    const QString path = dir.filePath("markup.html");
    WriteHtmlFile(small, THTMLSettings{}, path.toStdString());
    const QJsonObject result =
        QJsonDocument::fromJson(
            RunTool(kPython, {QStringLiteral(KOLMARO_EXPORT_TEST_DIR "/read_html.py"), path}))
            .object();
    const Rows rows = RowsOf(result["rows"].toArray());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"First\nsecond\nthird\nfourth\nfifth", "one",
                                                 "plain\nlines\n"}));
    const QJsonArray tags = result["tags"].toArray();
    EXPECT_TRUE(tags.contains(QStringLiteral("b")));
    EXPECT_TRUE(tags.contains(QStringLiteral("i")));
}

// LibreOffice reads the file as UTF-8 only when told; without it, it guesses Latin-1.
TEST_F(ReadBack, LibreOfficeReadsTheCsvFileTheSame) {
    const QString soffice = QStringLiteral("/usr/bin/soffice");
    if (!QFileInfo::exists(soffice))
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString path = dir.filePath("in/report.csv");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("in")));
    WriteCsvFile(table, path.toStdString());

    // Separator comma, text delimiter double quote, character set UTF-8 (76), from line 1, and
    // every column read as text so that nothing turns into a number or date.
    QString columns;
    for (int c = 1; c <= table.ColCount(); ++c)
        columns += QStringLiteral("%1%2/2").arg(c == 1 ? "" : "/").arg(c);
    const QString importOptions = "Text - txt - csv (StarCalc):44,34,76,1," + columns;
    const QString exportOptions = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1");
    // A profile of its own, so that no other LibreOffice that runs meanwhile takes the job.
    const QString profile = QUrl::fromLocalFile(dir.filePath("profile")).toString();
    RunTool(soffice,
            {"-env:UserInstallation=" + profile, "--headless", "--norestore",
             "--infilter=" + importOptions, "--convert-to", exportOptions, "--outdir",
             dir.filePath("out"), path},
            180000);
    const QString converted = dir.filePath("out/report.csv");
    ASSERT_TRUE(QFileInfo::exists(converted));
    // A spreadsheet cell keeps every line break as LF, also a CR alone.
    Rows expected = CsvExpected(table);
    for (auto& row : expected)
        for (std::string& cell : row)
            cell = Replace(cell, "\r", "\n");
    ExpectSameRows(ReadCsv(converted), expected);
}

} // namespace
