// `kolmaro report` run as a user runs it: the built program on the sample directory, its output
// read back and compared with the window's own run of the same report.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/UKolmaro.h"
#include "base/LocalTime.h"
#include "export/CsvFile.h"
#include "export/HtmlFile.h"
#include "sample/SampleDirectory.h"
#include "settings/KeyValueStore.h"
#include "support/AddressSpace.h"
#include "support/FileText.h"
#include "support/WorkbookReaders.h"
#include "table/ReportTable.h"
#include "table/view/TReportGrid.h"

namespace kolmaro {
namespace {

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Outcome RunKolmaro(const std::vector<std::string>& args) {
    QStringList list{"report"};
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    QProcess p;
    p.start(QStringLiteral(KOLMARO_EXECUTABLE), list);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    Outcome o;
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

// What the window is set to before Run Report, as a user would set it.
struct WindowSetting {
    bool domainMode = true;
    std::string target = "CORP";
    std::string group;
    ReportFilter filter = ReportFilter::None;
    int threshold = 0;
    bool globalGroups = false;
    bool localGroups = false;
    std::vector<int> hidden; // stored columns hidden from the Hide menu
};

struct Case {
    const char* name;
    std::vector<std::string> args;
    WindowSetting window;
};

std::vector<Case> Cases() {
    const std::string sampleFile = KOLMARO_SAMPLE_FILE;
    return {
        {"domain, every member, both group columns",
         {"--sample", "--domain", "CORP", "--group", "Domain Users", "--global-groups",
          "--local-groups"},
         {true, "CORP", "Domain Users", ReportFilter::None, 0, true, true, {}}},
        {"locked out",
         {"--sample", "--domain=CORP", "--group=Staff", "--filter=locked"},
         {true, "CORP", "Staff", ReportFilter::LockedOnly, 0, false, false, {}}},
        {"disabled",
         {"--sample", "--domain", "CORP", "--group", "Staff", "--filter", "disabled"},
         {true, "CORP", "Staff", ReportFilter::DisabledOnly, 0, false, false, {}}},
        {"bad passwords",
         {"--sample", "--domain", "CORP", "--group", "Staff", "--filter", "bad-passwords=3"},
         {true, "CORP", "Staff", ReportFilter::BadPasswordsOnly, 3, false, false, {}}},
        {"password age",
         {"--sample", "--domain", "CORP", "--group", "Staff", "--filter", "password-age=30"},
         {true, "CORP", "Staff", ReportFilter::PasswordAge, 30, false, false, {}}},
        {"nobody passes the filter",
         {"--sample", "--domain", "CORP", "--group", "Finance", "--filter", "locked"},
         {true, "CORP", "Finance", ReportFilter::LockedOnly, 0, false, false, {}}},
        {"server mode leaves the group columns empty",
         {"--directory", sampleFile, "--server", "\\\\FS1", "--group", "Users", "--global-groups",
          "--local-groups"},
         {false, "\\\\FS1", "Users", ReportFilter::None, 0, true, true, {}}},
        {"hidden columns by title, any case, and by number",
         {"--sample", "--domain", "CORP", "--group", "Engineering", "--global-groups", "--hide",
          "PWD Age", "--hide=full name", "--hide", "17", "--hide", "Domain Groups"},
         {true, "CORP", "Engineering", ReportFilter::None, 0, true, false, {1, 7, 17, 16}}},
    };
}

class HeadlessReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The program runs in the zone the tests are set to; the sample's zone-less times are
        // read in the zone in force when it is loaded, so it is loaded after this.
        setenv("TZ", "America/New_York", 1);
        ReloadTimeZone();
        sample_ = std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
    }

    // The window's run of the same report on its own sample directory.
    std::unique_ptr<TKolmaroForm> WindowRun(const WindowSetting& s) {
        auto form = std::make_unique<TKolmaroForm>(*sample_, RegionalSettings::FromSystemLocale(),
                                                   std::make_shared<MemoryKeyValueStore>());
        (s.domainMode ? form->QueryDomain : form->QueryServer)->click();
        form->Domainbox->setEditText(QString::fromStdString(s.target));
        form->GroupListDropDown();
        form->GroupList->setEditText(QString::fromStdString(s.group));
        QRadioButton* filter = form->None;
        switch (s.filter) {
        case ReportFilter::LockedOnly:
            filter = form->LockedOnly;
            break;
        case ReportFilter::DisabledOnly:
            filter = form->DisabledOnly;
            break;
        case ReportFilter::BadPasswordsOnly:
            filter = form->BadPasswordsOnly;
            break;
        case ReportFilter::PasswordAge:
            filter = form->PasswordAge;
            break;
        case ReportFilter::None:
            break;
        }
        filter->click();
        form->PasswordAttempts->setValue(s.threshold);
        form->MinPasswordAge->setValue(s.threshold);
        if (s.globalGroups)
            form->GetGlobalGroups->trigger();
        if (s.localGroups)
            form->GetLocalGroups->trigger();
        for (int column : s.hidden)
            for (QAction* item : form->HideItems)
                if (item->data().toInt() == column)
                    item->trigger();
        form->RunReport1->trigger();
        return form;
    }

    std::unique_ptr<SampleDirectory> sample_;
};

std::string WholeTableText(const ReportTable& t) {
    return t.ClipboardText({0, 0, t.ColCount() - 1, t.RowCount() - 1}) + "\r\n";
}

TEST_F(HeadlessReport, BothFormatsHoldTheWindowsTableThroughItsShownColumns) {
    for (const Case& test : Cases()) {
        SCOPED_TRACE(test.name);
        const auto form = WindowRun(test.window);
        const ReportTable& t = form->StringGrid->Table();
        const std::string status = form->Statusbar1->text().toStdString() + "\n";

        const Outcome json = RunKolmaro(test.args);
        ASSERT_EQ(json.status, 0) << json.err.toStdString();
        EXPECT_EQ(json.err.toStdString(), status);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(json.out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonArray users = doc.array();
        ASSERT_EQ(users.size(), t.RowCount() - 1);
        for (int r = 1; r < t.RowCount(); ++r) {
            const QJsonObject user = users[r - 1].toObject();
            ASSERT_EQ(user.size(), t.ColCount());
            for (int c = 0; c < t.ColCount(); ++c) {
                const int stored = t.StoredColumnOf(c);
                const QString key = QString::fromStdString(t.Cell(stored, 0));
                ASSERT_TRUE(user.contains(key)) << key.toStdString();
                EXPECT_EQ(user[key].toString().toStdString(), t.Cell(stored, r))
                    << t.Cell(0, r) << " / " << key.toStdString();
            }
        }
        // A parser forgets the order of keys; the text keeps it, in the order shown.
        if (t.RowCount() > 1) {
            const std::string text = json.out.toStdString();
            std::size_t at = 0;
            for (int c = 0; c < t.ColCount(); ++c) {
                const std::size_t key =
                    text.find("\"" + t.Cell(t.StoredColumnOf(c), 0) + "\":", at);
                ASSERT_NE(key, std::string::npos) << c;
                at = key + 1;
            }
            EXPECT_LT(at, text.find('}'));
        }

        std::vector<std::string> tsvArgs = test.args;
        tsvArgs.insert(tsvArgs.end(), {"--format", "tsv"});
        const Outcome tsv = RunKolmaro(tsvArgs);
        ASSERT_EQ(tsv.status, 0) << tsv.err.toStdString();
        EXPECT_EQ(tsv.out.toStdString(), WholeTableText(t));
        EXPECT_EQ(tsv.err.toStdString(), status);
    }
}

// A scheduled job gets the files Save As writes, on standard output or atomically in a file.
TEST_F(HeadlessReport, CsvAndHtmlAreTheFilesOfSaveAs) {
    QTemporaryDir dir;
    const auto cases = Cases();
    for (const Case& test : {cases[0], cases[5], cases[7]}) {
        SCOPED_TRACE(test.name);
        const auto form = WindowRun(test.window);
        const ReportTable& t = form->StringGrid->Table();
        for (const std::string format : {"csv", "html"}) {
            SCOPED_TRACE(format);
            QBuffer saved;
            saved.open(QIODevice::WriteOnly);
            if (format == "csv")
                WriteCsv(t, saved);
            else
                WriteHtml(t, THTMLSettings{}, saved);

            std::vector<std::string> args = test.args;
            args.insert(args.end(), {"--format", format});
            const Outcome printed = RunKolmaro(args);
            ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
            EXPECT_EQ(printed.out.toStdString(), saved.data().toStdString());

            const QString file = dir.filePath(QString::fromStdString("report." + format));
            args.insert(args.end(), {"--output", file.toStdString()});
            const Outcome written = RunKolmaro(args);
            ASSERT_EQ(written.status, 0) << written.err.toStdString();
            EXPECT_TRUE(written.out.isEmpty());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll().toStdString(), saved.data().toStdString());
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"report.csv", "report.html"}));

    const Outcome missing =
        RunKolmaro({"--sample", "--domain", "CORP", "--group", "Staff", "--format", "html",
                    "--output", dir.filePath("no such folder/report.html").toStdString()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.startsWith("kolmaro: cannot write ")) << missing.err.toStdString();
}

// A scheduled job gets the workbook Save As writes, with the shown columns of the window's table.
TEST_F(HeadlessReport, XlsxIsTheWorkbookOfSaveAs) {
    QTemporaryDir dir;
    const auto cases = Cases();
    for (const Case& test : {cases[0], cases[5], cases[7]}) {
        SCOPED_TRACE(test.name);
        const auto form = WindowRun(test.window);
        const ReportTable& t = form->StringGrid->Table();
        const std::string status = form->Statusbar1->text().toStdString() + "\n";
        const std::string file = dir.filePath("report.xlsx").toStdString();
        std::vector<std::string> args = test.args;
        args.insert(args.end(), {"--format", "xlsx", "--output", file});
        const Outcome written = RunKolmaro(args);
        ASSERT_EQ(written.status, 0) << written.err.toStdString();
        EXPECT_TRUE(written.out.isEmpty());
        EXPECT_EQ(written.err.toStdString(), status);
        const test::WorkbookContent content = test::ReadWithOpenpyxl(file);
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        EXPECT_EQ(content.sheets[0].name, "Kolmaro");
        std::vector<std::vector<std::string>> shown;
        for (int r = 0; r < t.RowCount(); ++r) {
            shown.emplace_back();
            for (int d = 0; d < t.ColCount(); ++d) {
                // A worksheet's line break is the line feed alone.
                std::string cell = t.Cell(t.StoredColumnOf(d), r);
                cell.erase(std::remove(cell.begin(), cell.end(), '\r'), cell.end());
                shown.back().push_back(cell);
            }
        }
        EXPECT_EQ(test::Trimmed(content.sheets[0].rows), test::Trimmed(shown));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"report.xlsx"});

    // A failed save says what and why, each line as the program's own.
    const std::string missing = dir.filePath("no such folder/report.xlsx").toStdString();
    const Outcome failed = RunKolmaro({"--sample", "--domain", "CORP", "--group", "Staff",
                                       "--format", "xlsx", "--output", missing});
    EXPECT_EQ(failed.status, 1);
    for (const QByteArray& line : failed.err.split('\n'))
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.startsWith("kolmaro: ")) << line.toStdString();
        }
    EXPECT_TRUE(failed.err.contains(QByteArray::fromStdString(missing)))
        << failed.err.toStdString();
}

TEST_F(HeadlessReport, JsonKeepsEveryCharacterOfTheCells) {
    const Outcome o = RunKolmaro({"--sample", "--domain", "CORP", "--group", "Domain Users"});
    ASSERT_EQ(o.status, 0);
    const QJsonArray users = QJsonDocument::fromJson(o.out).array();
    const auto field = [&](const std::string& user, const char* column) {
        for (const QJsonValue& v : users)
            if (v.toObject()["UserID"].toString().toStdString() == user)
                return v.toObject()[QLatin1String(column)].toString().toStdString();
        return std::string("(no such user)");
    };
    const struct {
        const char* user;
        const char* column;
        const char* text;
    } cells[] = {
        {"rtables", "Full Name", "Robert \"Bobby\" Tables"},
        {"rtables", "Comment", "Says \"hi\"; signs mail as <bobby>"},
        {"john.smith", "Comment", "Sales, North, Region 2"},
        {"multi.line", "Comment", "First line\nsecond line"},
        {"multi.line", "User Comment", "Windows break\r\nnext line"},
        {"web.editor", "User Comment", "<b>bold</b> & <i>italic</i>"},
        {"yuki.tanaka", "Full Name", "田中 ゆき"},
        {"lukasz.nowak", "User Comment", "Zażółć gęślą jaźń"},
        {"anna.schmidt", "Home Dir", "\\\\FS1\\home\\anna.schmidt"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(field(c.user, c.column), c.text) << c.user << " / " << c.column;
}

// Standard output on a full disk: the run fails and says why, in every format.
TEST_F(HeadlessReport, AFullStandardOutputFailsWithTheSystemsReason) {
    for (const char* format : {"json", "tsv", "csv", "html"}) {
        SCOPED_TRACE(format);
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(KOLMARO_EXECUTABLE),
                {"report", "--sample", "--domain", "CORP", "--group", "Staff", "--format", format});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
    }
}

// 500 members of 20 groups with long names of "&": with the group column, the HTML file is
// 100 MB, five times the table, where the directory file is 100 kB.
std::string ManyMembersOfLongGroups() {
    std::string users, members;
    for (int i = 0; i < 500; ++i) {
        const std::string name = "\"u" + std::to_string(i) + "\"";
        users += (i > 0 ? ", {\"name\": " : "{\"name\": ") + name + "}";
        members += (i > 0 ? ", " : "") + name;
    }
    std::string groups = R"({"name": "Domain Users", "rid": 513})";
    for (int g = 0; g < 20; ++g)
        groups += ", {\"name\": \"G" + std::to_string(g) + " " + std::string(2000, '&') +
                  "\", \"members\": [" + members + "]}";
    return R"({"domains": [{"name": "CORP", "controller": "DC1", "users": [)" + users +
           "], \"groups\": [" + groups + "]}]}";
}

// Out of memory wherever it runs out, the report ends with its message and status 1: never an
// abort, nor a usage error's status. The limits run from what a small report needs up to what
// this one needs; most of the runs that fail, fail building the HTML.
TEST_F(HeadlessReport, RunningOutOfMemoryEndsWithItsMessage) {
    if (!test::AddressSpaceLimitsWork())
        GTEST_SKIP() << "AddressSanitizer needs more address space than any limit";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = QStringLiteral(KOLMARO_EXECUTABLE);
    const std::string directory = test::WriteFileIn(dir, "groups.json", ManyMembersOfLongGroups());
    const QString output = dir.filePath("report.html");
    const QStringList report = {"report",
                                "--directory",
                                QString::fromStdString(directory),
                                "--domain",
                                "CORP",
                                "--group",
                                "Domain Users",
                                "--global-groups",
                                "--format",
                                "html",
                                "--output",
                                output};
    const qint64 start = test::SmallestAddressSpaceFor(
        program, {"report", "--sample", "--domain", "CORP", "--group", "Sales"});
    int failed = 0;
    bool written = false;
    for (const qint64 bytes : test::AddressSpaceSteps(start)) {
        SCOPED_TRACE(bytes);
        QProcess p;
        test::StartWithAddressSpace(p, program, report, bytes);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
        if (p.exitCode() == 0) {
            written = true;
            break;
        }
        ++failed;
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(p.readAllStandardError().toStdString(), "kolmaro: Not enough memory.\n");
        EXPECT_FALSE(QFile::exists(output));
    }
    EXPECT_TRUE(written);
    EXPECT_GE(failed, 2);
}

TEST_F(HeadlessReport, ExitStatusesAndTheirMessages) {
    const std::string usage = "Usage: kolmaro report (--domain NAME | --server NAME) --group NAME";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out; // the whole of standard output, when not a usage error
        std::string err; // the start of standard error
    } cases[] = {
        {{"--sample", "--domain", "CORP", "--group", "Project Phoenix"},
         0,
         "[]\n",
         "No users are in the Project Phoenix group.\n"},
        {{"--sample", "--domain", "CORP", "--group", "No Such Group"},
         1,
         "",
         "Error 2220 : The group name could not be found.\n"},
        {{"--sample", "--server", "FS1", "--group", "No Such Group"},
         1,
         "",
         "Error 1376 : The specified local group does not exist.\n"},
        {{"--sample", "--domain", "NOWHERE", "--group", "Staff"}, 1, "", "Error 2453 : "},
        // A named controller replaces the lookup that fails.
        {{"--sample", "--domain", "NOWHERE", "--controller", "\\\\DC1", "--group",
          "Project Phoenix"},
         0,
         "[]\n",
         "No users are in the Project Phoenix group.\n"},
        {{"--sample", "--server", "FS1", "--controller", "DC1", "--group", "Staff"},
         2,
         "",
         "kolmaro report: --controller names the controller of a --domain"},
        {{"--sample", "--domain", "CORP"}, 2, "", "kolmaro report: --group is needed\n"},
        {{"--sample", "--group", "Staff"}, 2, "", "kolmaro report: one of --domain and --server"},
        {{"--sample", "--domain", "CORP", "--server", "FS1", "--group", "Staff"},
         2,
         "",
         "kolmaro report: only one of --domain and --server"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--filter", "bad-passwords=many"},
         2,
         "",
         "kolmaro report: --filter takes"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--hide", "Profile"},
         2,
         "",
         "kolmaro report: --hide: \"Profile\" is no column"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--hide", "0"},
         2,
         "",
         "kolmaro report: --hide: \"0\" is no column"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--format", "xls"},
         2,
         "",
         "kolmaro report: --format takes json, tsv, csv, html, pdf, xlsx, snapshot or text"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--format", "xlsx"},
         2,
         "",
         "kolmaro report: --format xlsx needs --output FILE"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--password", "secret"},
         2,
         "",
         "kolmaro report: passwords are not taken on the command line"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--user", "a",
          "--authentication-file", "f"},
         2,
         "",
         "kolmaro report: only one of --user and --authentication-file"},
        // The sample has no directory service to read in bulk: automatic and SAMR read it,
        // LDAP cannot.
        {{"--sample", "--domain", "CORP", "--group", "Project Phoenix", "--protocol", "samr"},
         0,
         "[]\n",
         "No users are in the Project Phoenix group.\n"},
        {{"--sample", "--domain", "CORP", "--group", "Project Phoenix", "--protocol=AUTO"},
         0,
         "[]\n",
         "No users are in the Project Phoenix group.\n"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--protocol", "ldap"},
         1,
         "",
         "Error 50 : "},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--protocol", "smb"},
         2,
         "",
         "kolmaro report: --protocol takes auto, ldap or samr, not \"smb\"\n"},
        {{"--sample", "--domain", "CORP", "--group", "Staff", "--protocol", "ldap", "--protocol",
          "samr"},
         2,
         "",
         "kolmaro report: --protocol is given twice\n"},
        {{"--directory", "/nonexistent/sample.json", "--domain", "CORP", "--group", "Staff"},
         2,
         "",
         "kolmaro report: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome o = RunKolmaro(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out.toStdString(), c.out);
        const std::string err = o.err.toStdString();
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
        const bool usageError = c.status == 2 && c.args.front() != "--directory";
        EXPECT_EQ(err.find(usage) != std::string::npos, usageError) << err;
        // The message stays on the screen: the usage lines and where the rest is, no more.
        if (usageError) {
            EXPECT_TRUE(err.ends_with("\nSee \"kolmaro report --help\" for every option.\n"))
                << err;
            EXPECT_EQ(err.find("--authentication-file FILE\n"), std::string::npos) << err;
        }
    }

    const Outcome help = RunKolmaro({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--domain",
                               "--server",
                               "--group",
                               "--sample",
                               "--directory",
                               "--filter",
                               "bad-passwords=N",
                               "password-age=N",
                               "--global-groups",
                               "--local-groups",
                               "--hide",
                               "--format",
                               "json",
                               "tsv",
                               "--output",
                               "--user",
                               "--authentication-file",
                               "KRB5CCNAME",
                               "Exit status",
                               "--controller",
                               "Error 2453",
                               "[Controllers]",
                               "Kolmaro.ini"})
        EXPECT_NE(help.out.indexOf(option), -1) << option;
}

// Where the controller cannot be found, the message names the domain and both ways to name its
// controller, after the platform's own text; the help says what name Kerberos needs.
TEST_F(HeadlessReport, AControllerNotFoundNamesTheDomainAndTheFix) {
    const Outcome o = RunKolmaro({"--sample", "--domain", "NOWHERE", "--group", "Staff"});
    EXPECT_EQ(o.status, 1);
    const std::string err = o.err.toStdString();
    EXPECT_EQ(err.rfind("Error 2453 : Could not find the domain controller for this domain.\n", 0),
              0u)
        << err;
    for (const char* part :
         {"NOWHERE", "--controller HOST", "[Controllers]", "~/.config/Kolmaro/Kolmaro.ini"})
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;

    const Outcome help = RunKolmaro({"--help"});
    EXPECT_NE(help.out.indexOf("Kerberos needs the controller's DNS name"), -1);
}

// What cannot hold a directory is refused before it is read: a device that never ends, a FIFO
// that would wait for a writer, a folder.
TEST_F(HeadlessReport, ADirectoryFileThatIsNoRegularFileIsRefused) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("fifo.json").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo, dir.path().toStdString()}) {
        const Outcome o = RunKolmaro({"--directory", path, "--domain", "CORP", "--group", "Staff"});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.toStdString(), "kolmaro report: " + path + ": not a regular file\n");
    }
}

TEST_F(HeadlessReport, EveryControllerSaysWhatWasAskedAndKeepsTheRows) {
    const std::string sampleFile = KOLMARO_SAMPLE_FILE;
    struct Run {
        std::vector<std::string> args;
        std::string err;
    };
    // The sample lists no controllers: its one controller is asked. Server mode asks the server.
    const std::vector<std::pair<Run, Run>> cases = {
        {{{"--sample", "--domain", "CORP", "--group", "Sales"},
          "Displayed 5 of 5 users (from DC1).\n"},
         {{"--sample", "--domain", "CORP", "--group", "Sales", "--every-controller"},
          "Displayed 5 of 5 users (1 controller asked).\n"}},
        {{{"--directory", sampleFile, "--server", "\\\\FS1", "--group", "Users"},
          "Displayed 3 of 3 users.\n"},
         {{"--directory", sampleFile, "--server", "\\\\FS1", "--group", "Users",
           "--every-controller"},
          "Displayed 3 of 3 users.\n"}},
    };
    for (const auto& [plain, every] : cases) {
        SCOPED_TRACE(every.err);
        const Outcome one = RunKolmaro(plain.args), all = RunKolmaro(every.args);
        EXPECT_EQ(one.status, 0);
        EXPECT_EQ(all.status, 0);
        EXPECT_EQ(one.err.toStdString(), plain.err);
        EXPECT_EQ(all.err.toStdString(), every.err);
        EXPECT_EQ(all.out, one.out);
    }
}

TEST_F(HeadlessReport, OutputFileIsWholeOrNotThere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::string> report = {"--sample", "--domain", "CORP", "--group", "Sales"};
    const Outcome toStdout = RunKolmaro(report);
    ASSERT_EQ(toStdout.status, 0);

    const std::string file = dir.filePath("report.json").toStdString();
    std::vector<std::string> args = report;
    args.insert(args.end(), {"--output", file});
    const Outcome written = RunKolmaro(args);
    EXPECT_EQ(written.status, 0);
    EXPECT_TRUE(written.out.isEmpty());
    EXPECT_EQ(written.err.toStdString(), "Displayed 5 of 5 users (from DC1).\n");
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), toStdout.out);
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.json"});

    // A run that fails leaves the earlier file as it was.
    const Outcome failed =
        RunKolmaro({"--sample", "--domain", "CORP", "--group", "No Such Group", "--output", file});
    EXPECT_EQ(failed.status, 1);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), toStdout.out);
    f.close();

    // A directory that cannot be written: a read-only one, unless this runs as root, who may
    // write there anyway; /proc takes no files from anybody.
    const QString readOnly = dir.filePath("read-only");
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_EQ(chmod(readOnly.toLocal8Bit().constData(), 0555), 0);
    const std::string unwritable = geteuid() == 0 ? std::string("/proc/kolmaro-report.json")
                                                  : readOnly.toStdString() + "/r.json";
    for (const std::string& target : {unwritable, dir.filePath("missing/r.json").toStdString()}) {
        SCOPED_TRACE(target);
        std::vector<std::string> bad = report;
        bad.insert(bad.end(), {"--output", target});
        const Outcome o = RunKolmaro(bad);
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.out.isEmpty());
        EXPECT_EQ(o.err.toStdString().rfind("kolmaro: cannot write " + target + ": ", 0), 0u)
            << o.err.toStdString();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    }
    EXPECT_TRUE(QDir(readOnly).entryList(QDir::Files | QDir::Hidden).isEmpty());
    chmod(readOnly.toLocal8Bit().constData(), 0755);
}

TEST_F(HeadlessReport, AuthenticationFileOthersMayReadIsWarnedAbout) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("logon.auth").toStdString();
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("username = alice\npassword = not-a-real-password\ndomain = CORP\n");
    f.close();
    for (const mode_t mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        const Outcome o = RunKolmaro(
            {"--sample", "--domain", "CORP", "--group", "Sales", "--authentication-file", file});
        EXPECT_EQ(o.status, 0);
        const std::string err = o.err.toStdString();
        EXPECT_EQ(err.find("warning: the authentication file " + file) != std::string::npos,
                  mode != 0600)
            << err;
        EXPECT_EQ(err.find("not-a-real-password"), std::string::npos);
    }
}

} // namespace
} // namespace kolmaro
