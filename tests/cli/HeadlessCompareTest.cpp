// `kolmaro report --format snapshot` and `--compare`, run as an auditor runs them: a snapshot of
// one week's directory, then the report of the next week's compared with it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "cli/HeadlessOptions.h"
#include "support/SnapshotWeeks.h"
#include "support/WorkbookReaders.h"

namespace kolmaro {
namespace {

using test::kLastWeek;
using test::kThisWeek;

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class HeadlessCompare : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Write("last.json", kLastWeek);
        Write("this.json", kThisWeek);
        oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(In("config")));
        const Outcome made = Run("last.json", {"--format", "snapshot", "--output", In("old")});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        ASSERT_TRUE(made.out.isEmpty());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", oldConfigHome_); }

    std::string In(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    void Write(const std::string& name, const QByteArray& bytes) const {
        QFile file(QString::fromStdString(In(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read(const std::string& name) const {
        QFile file(QString::fromStdString(In(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A report of Staff with its domain groups, on the week's directory file.
    Outcome Run(const std::string& directory, const std::vector<std::string>& more) const {
        QStringList args{"report",   "--directory",    QString::fromStdString(In(directory)),
                         "--domain", "CORP",           "--group",
                         "Staff",    "--global-groups"};
        for (const std::string& a : more)
            args << QString::fromStdString(a);
        QProcess p;
        p.start(QStringLiteral(KOLMARO_EXECUTABLE), args);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
    Outcome Compare(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args{"--compare", In("old")};
        args.insert(args.end(), more.begin(), more.end());
        return Run("this.json", args);
    }

    QTemporaryDir dir_;
    QByteArray oldConfigHome_;
};

TEST_F(HeadlessCompare, TellsEachKindOfChangeOnce) {
    const Outcome o = Compare();
    EXPECT_EQ(o.status, 3) << o.err.toStdString();
    const std::string text = o.out.toStdString();
    const std::vector<std::string> lines = {
        "Changes in the group Staff of the domain CORP from ",
        "Removed: erin (RID 1107)\n",
        "Changed: alice.brown (RID 1103)\n"
        "    UserID: alice \u2192 alice.brown\n"
        "    PWD Age: 40 \u2192 1 (password reset)\n",
        "Changed: bob (RID 1104)\n"
        "    Disabled: No \u2192 Yes\n"
        "    Domain Groups: \"Staff\" \u2192 \"Admins\" \"Staff\"\n",
        "Changed: carol (RID 1105)\n"
        "    Locked Out: No \u2192 Yes\n",
        "Added:   dave (RID 1106)\n",
        "Last Logon, Last Logoff, Bad Pwds and NumLogons are not compared",
        "5 changes: 1 added, 1 removed, 3 changed.\n",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\nin\n" << text;
        at = found == std::string::npos ? at : found + line.size();
    }
    // The same week again is no change.
    const Outcome same = Run("last.json", {"--compare", In("old")});
    EXPECT_EQ(same.status, 0) << same.err.toStdString();
    EXPECT_NE(same.out.toStdString().find("\nNo changes.\n"), std::string::npos) << same.out.data();
}

TEST_F(HeadlessCompare, ScriptsAndAuditorsGetTheSameChanges) {
    const Outcome json = Compare({"--format", "json"});
    ASSERT_EQ(json.status, 3) << json.err.toStdString();
    const QJsonArray changes = QJsonDocument::fromJson(json.out).object()["changes"].toArray();
    ASSERT_EQ(changes.size(), 5) << json.out.data();
    EXPECT_EQ(changes[0]["change"].toString(), "removed");
    EXPECT_EQ(changes[1]["values"][0]["before"].toString(), "alice");
    EXPECT_EQ(changes[1]["values"][1]["value"].toString(), "password_age");
    EXPECT_EQ(changes[1]["values"][1]["after"].toInt(), 86400);
    EXPECT_EQ(changes[4]["change"].toString(), "added");

    // The table writers: one row per member added or removed and per value changed.
    const std::vector<std::vector<std::string>> rows = {
        {"Change", "UserID", "RID", "SID", "Value", "Before", "After"},
        {"removed", "erin", "1107", "", "", "", ""},
        {"changed", "alice.brown", "1103", "", "UserID", "alice", "alice.brown"},
        {"changed", "alice.brown", "1103", "", "PWD Age", "40", "1"},
        {"changed", "bob", "1104", "", "Disabled", "No", "Yes"},
        {"changed", "bob", "1104", "", "Domain Groups", "\"Staff\"", "\"Admins\" \"Staff\""},
        {"changed", "carol", "1105", "", "Locked Out", "No", "Yes"},
        {"added", "dave", "1106", "", "", "", ""},
        {"not compared", "", "", "", "Last Logon", "", ""},
        {"not compared", "", "", "", "Last Logoff", "", ""},
        {"not compared", "", "", "", "Bad Pwds", "", ""},
        {"not compared", "", "", "", "NumLogons", "", ""},
    };
    const Outcome csv = Compare({"--format", "csv", "--output", In("changes.csv")});
    ASSERT_EQ(csv.status, 3) << csv.err.toStdString();
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                  "newline='', encoding='utf-8'), strict=True))))",
                  QString::fromStdString(In("changes.csv"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(read.size(), static_cast<int>(rows.size())) << Read("changes.csv").data();
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_EQ(read[static_cast<int>(r)][static_cast<int>(c)].toString().toStdString(),
                      rows[r][c])
                << r << ", " << c;

    const Outcome html = Compare({"--format", "html", "--output", In("changes.html")});
    ASSERT_EQ(html.status, 3) << html.err.toStdString();
    QProcess parser;
    parser.start("/usr/bin/python3",
                 {KOLMARO_READ_HTML, QString::fromStdString(In("changes.html"))});
    ASSERT_TRUE(parser.waitForFinished(30000));
    const QJsonArray cells =
        QJsonDocument::fromJson(parser.readAllStandardOutput()).object()["rows"].toArray();
    ASSERT_EQ(cells.size(), static_cast<int>(rows.size())) << Read("changes.html").data();
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_EQ(cells[static_cast<int>(r)][static_cast<int>(c)].toString().toStdString(),
                      rows[r][c])
                << "html " << r << ", " << c;

    const Outcome xlsx = Compare({"--format", "xlsx", "--output", In("changes.xlsx")});
    ASSERT_EQ(xlsx.status, 3) << xlsx.err.toStdString();
    const test::WorkbookContent book = test::ReadWithOpenpyxl(In("changes.xlsx"));
    ASSERT_TRUE(book.error.empty()) << book.error;
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(test::Trimmed(book.sheets[0].rows), test::Trimmed(rows));
}

TEST_F(HeadlessCompare, SnapshotsOfEveryControllerCompareTheirOwnColumns) {
    const Outcome made =
        Run("last.json", {"--every-controller", "--format", "snapshot", "--output", In("every")});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QJsonObject header = QJsonDocument::fromJson(Read("every")).object();
    EXPECT_TRUE(header.value("options").toObject().value("every_controller").toBool());
    EXPECT_EQ(header.value("controllers").toArray().size(), 1) << "the sample's one controller";

    const Outcome both = Run("this.json", {"--every-controller", "--compare", In("every")});
    EXPECT_EQ(both.status, 3) << both.err.toStdString();
    EXPECT_EQ(both.out.indexOf("are not compared"), -1) << both.out.toStdString();
    EXPECT_NE(both.out.indexOf("carol"), -1);
    EXPECT_NE(both.out.indexOf("Bad Pwds"), -1) << both.out.toStdString();
    // Against a snapshot of one controller, those columns are left out, and the text says so.
    const Outcome one = Run("this.json", {"--every-controller", "--compare", In("old")});
    EXPECT_NE(one.out.indexOf("are not compared"), -1) << one.out.toStdString();
}

TEST_F(HeadlessCompare, RefusesASnapshotItCannotCompare) {
    const QByteArray good = Read("old");
    const auto edited = [&good](const char* from, const char* to) {
        QByteArray bytes = good;
        EXPECT_TRUE(bytes.contains(from)) << from;
        return bytes.replace(from, to);
    };
    struct Case {
        const char* name;
        QByteArray snapshot; // null: the file is not there
        std::vector<std::string> more;
        int status;
        std::string message; // on standard error
    };
    const std::vector<Case> cases = {
        {"another group",
         edited("\"group\": \"Staff\"", "\"group\": \"Finance\""),
         {},
         2,
         "cannot compare with " + In("snap") +
             ": the snapshot is of the group Finance, not of Staff; --force-compare compares it "
             "all the same"},
        {"another domain",
         edited("\"target\": \"CORP\"", "\"target\": \"LAB\""),
         {},
         2,
         "the snapshot is of the domain LAB, not of the domain CORP"},
        {"a later version",
         edited("\"format_version\": 1", "\"format_version\": 9"),
         {},
         2,
         "the snapshot has format version 9, and this program reads versions up to 1"},
        {"another group, forced",
         edited("\"group\": \"Staff\"", "\"group\": \"Finance\""),
         {"--force-compare"},
         3,
         "Displayed 4 of 4 users (from DC1)."},
        {"truncated",
         good.left(good.indexOf("\"bob\"")),
         {},
         2,
         "cannot read the snapshot " + In("snap") + ": line 13, column "},
        {"edited",
         edited("\"disabled\": false", "\"disabled\": 0"),
         {},
         2,
         "cannot read the snapshot " + In("snap") + ": line 12, column "},
        {"missing", QByteArray(), {}, 2, "cannot read the snapshot " + In("snap") + ": "},
        {"a report instead", "[\n]\n", {}, 2, ": line 1, column 1: an object is expected here"},
    };
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(In("snap")));
        QFile::remove(QString::fromStdString(In("out")));
        if (!c.snapshot.isNull())
            Write("snap", c.snapshot);
        std::vector<std::string> args{"--compare", In("snap"), "--output", In("out")};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Outcome o = Run("this.json", args);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err.toStdString();
        EXPECT_NE(o.err.toStdString().find(c.message), std::string::npos)
            << c.name << ": " << o.err.toStdString();
        // A refused snapshot costs no report and leaves no file.
        EXPECT_EQ(QFile::exists(QString::fromStdString(In("out"))), c.status == 3) << c.name;
    }
}

TEST(HeadlessCompareOptions, FormatsFitTheirUse) {
    struct Case {
        std::vector<std::string> args;
        HeadlessOptions::Format format;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--compare", "s.json"}, HeadlessOptions::Format::Text, ""},
        {{"--compare=s.json", "--format", "json"}, HeadlessOptions::Format::Json, ""},
        {{"--compare", "s.json", "--format", "xlsx", "--output", "c.xlsx", "--force-compare"},
         HeadlessOptions::Format::Xlsx,
         ""},
        {{"--format", "snapshot"}, HeadlessOptions::Format::Snapshot, ""},
        {{"--compare", "s.json", "--format", "snapshot"},
         HeadlessOptions::Format::Snapshot,
         "--compare writes json, tsv, csv, html, xlsx or text, not snapshot"},
        {{"--compare", "s.json", "--format", "pdf", "--output", "c.pdf"},
         HeadlessOptions::Format::Pdf,
         "--compare writes json, tsv, csv, html, xlsx or text, not pdf"},
        {{"--format", "text"}, HeadlessOptions::Format::Text, "--format text needs --compare FILE"},
        {{"--force-compare"},
         HeadlessOptions::Format::Json,
         "--force-compare needs --compare FILE"},
        {{"--compare", ""}, HeadlessOptions::Format::Json, "--compare needs a snapshot file"},
        {{"--compare", "a", "--compare", "b"},
         HeadlessOptions::Format::Json,
         "--compare is given twice"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--sample", "--domain", "CORP", "--group", "Staff"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HeadlessOptions o = ParseHeadlessOptions(args);
        EXPECT_EQ(o.error, c.error) << c.args[0];
        if (c.error.empty()) {
            EXPECT_EQ(o.format, c.format) << c.args[0];
        }
    }
}

} // namespace
} // namespace kolmaro
