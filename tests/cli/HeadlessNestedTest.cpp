// `kolmaro report --nested` in every format, read back by the readers users use: Python's json,
// csv and html.parser, openpyxl, and pdftotext.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of a report file as its format's reader gives them, header row first.
const char* const kReadRows = R"(import csv, html.parser, json, sys
fmt, path = sys.argv[1], sys.argv[2]
if fmt == "json":
    users = json.load(open(path, encoding="utf-8"))
    rows = [list(users[0].keys())] + [list(u.values()) for u in users]
elif fmt == "csv":
    rows = list(csv.reader(open(path, encoding="utf-8", newline="")))
elif fmt == "tsv":
    text = open(path, encoding="utf-8", newline="").read()
    rows = [line.split("\t") for line in text.split("\r\n") if line]
elif fmt == "xlsx":
    import openpyxl
    sheet = openpyxl.load_workbook(path).active
    rows = [["" if c is None else c for c in r] for r in sheet.iter_rows(values_only=True)]
else:
    class Cells(html.parser.HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.rows, self.cell = [], None
        def handle_starttag(self, tag, attrs):
            if tag == "tr":
                self.rows.append([])
            elif tag == "td":
                self.cell = ""
        def handle_endtag(self, tag):
            if tag == "td":
                self.rows[-1].append(self.cell)
                self.cell = None
        def handle_data(self, data):
            if self.cell is not None:
                self.cell += data
    p = Cells()
    p.feed(open(path, encoding="utf-8").read())
    rows = p.rows
print(json.dumps(rows))
)";

QByteArray RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

Rows ReadRows(const QString& format, const QString& path) {
    Rows rows;
    const QJsonDocument doc = QJsonDocument::fromJson(
        RunTool(QStringLiteral("/usr/bin/python3"), {"-c", kReadRows, format, path}));
    for (const QJsonValue& row : doc.array()) {
        rows.emplace_back();
        for (const QJsonValue& cell : row.toArray())
            rows.back().push_back(cell.toString().toStdString());
    }
    return rows;
}

class HeadlessNested : public ::testing::Test {
protected:
    // The report of "All Company" of the sample domain into a file; the file's path.
    QString Report(const QString& format, const QStringList& more = {}) {
        const QString path = dir_.filePath("report." + format);
        QFile::remove(path);
        QProcess p;
        p.start(QStringLiteral(KOLMARO_EXECUTABLE),
                QStringList{"report", "--sample", "--domain", "CORP", "--group", "All Company",
                            "--format", format, "--output", path} +
                    more);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        status_ = p.readAllStandardError().toStdString();
        return path;
    }

    QTemporaryDir dir_;
    std::string status_;
};

TEST_F(HeadlessNested, EveryFormatCarriesTheMemberThroughColumn) {
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::map<std::string, std::string> expected = {
        {"it.admin", ""},
        {"ben.carter", "Departments > Sales"},
        {"daniel.kim", "Departments > Engineering"},
        {"nina.berg", "Departments > Core Team"},
        {"henry.ford", "Departments > Core Team > Cycle A > Cycle B"},
    };
    for (const char* format : {"json", "tsv", "csv", "html", "xlsx"}) {
        SCOPED_TRACE(format);
        const Rows rows = ReadRows(format, Report(format, {"--nested"}));
        EXPECT_EQ(status_, "Displayed 15 of 15 users (from DC1).\n");
        ASSERT_EQ(rows.size(), 16u);
        ASSERT_EQ(rows[0].size(), 19u);
        EXPECT_EQ(rows[0][17], "Local Groups");
        EXPECT_EQ(rows[0][18], "Member Through");
        std::map<std::string, std::string> through;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 19u);
            through[rows[r][0]] = rows[r][18];
        }
        for (const auto& [user, path] : expected)
            EXPECT_EQ(through[user], path) << user;

        // Hidden like the others; without the option the table is the one it always was.
        const Rows hidden = ReadRows(format, Report(format, {"--nested", "--hide", "18"}));
        ASSERT_FALSE(hidden.empty());
        EXPECT_EQ(hidden[0].size(), 18u);
        const Rows plain = ReadRows(format, Report(format));
        ASSERT_EQ(plain.size(), 2u);
        EXPECT_EQ(plain[0].size(), 18u);
        EXPECT_EQ(plain[1][0], "it.admin");
    }
}

TEST_F(HeadlessNested, AMemberServersDomainGroupIsReadFromItsController) {
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    const QString path = dir_.filePath("server.json");
    QProcess p;
    p.start(QStringLiteral(KOLMARO_EXECUTABLE),
            {"report", "--sample", "--server", "\\\\FS1", "--group", "Share Editors", "--nested",
             "--output", path});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.readAllStandardError().toStdString(), "Displayed 5 of 5 users.\n");
    const Rows rows = ReadRows("json", path);
    ASSERT_EQ(rows.size(), 6u);
    const Rows expected = {{"scanner", "Scanner Upload", ""},
                           {"kasse", "Kasse Filiale Süd", ""},
                           {"jmueller", "Jürgen Müller", ""},
                           {"anna.schmidt", "Anna Schmidt", "CORP\\Finance"},
                           {"siobhan.oconnor", "Siobhán O'Connor", "CORP\\Finance"}};
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 19u);
        EXPECT_EQ((std::vector<std::string>{rows[r][0], rows[r][7], rows[r][18]}), expected[r - 1]);
    }
}

TEST_F(HeadlessNested, ThePrintedPagesShowTheColumn) {
    if (!QFile::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "no pdftotext";
    const QString path = Report("pdf", {"--nested"});
    const std::string text =
        RunTool(QStringLiteral("/usr/bin/pdftotext"), {"-layout", path, "-"}).toStdString();
    EXPECT_NE(text.find("Member Through"), std::string::npos);
    EXPECT_NE(text.find("Departments > Core Team > Cycle A"), std::string::npos);
    const std::string plain =
        RunTool(QStringLiteral("/usr/bin/pdftotext"), {"-layout", Report("pdf"), "-"})
            .toStdString();
    EXPECT_EQ(plain.find("Member Through"), std::string::npos);
}

} // namespace
