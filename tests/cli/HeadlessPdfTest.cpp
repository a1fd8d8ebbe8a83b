// `kolmaro report --format pdf`: the printed report as a file, with the stored print settings.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Outcome Kolmaro(const QStringList& args, const QString& configHome) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // No display: a scheduled job has none.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KOLMARO_EXECUTABLE), QStringList{QStringLiteral("report")} + args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

const QStringList kStaff = {"--sample", "--domain", "CORP", "--group", "Domain Users"};

} // namespace

TEST(HeadlessPdf, PrintsWithTheStoredSettings) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("Kolmaro")));
    QFile ini(home.filePath("Kolmaro/Kolmaro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[PrintSettings]\r\nOrientation=1\r\nPageNr=6\r\nPageNumSep=/\r\nTitle=3\r\n"
              "TitleText=Staff accounts\r\n");
    ini.close();

    // The users the report shows, from its JSON form.
    const Outcome json = Kolmaro(kStaff, home.path());
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    QStringList users;
    for (const auto& row : QJsonDocument::fromJson(json.out).array())
        users << row.toObject().value("UserID").toString();
    ASSERT_GE(users.size(), 3);

    const QString file = home.filePath("report.pdf");
    const Outcome pdf =
        Kolmaro(kStaff + QStringList{"--format", "pdf", "--output", file}, home.path());
    ASSERT_EQ(pdf.status, 0) << pdf.err.toStdString();
    EXPECT_TRUE(pdf.out.isEmpty());
    const QString info = Tool("pdfinfo", {file});
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+842 x 595 pts")))
        << info.toStdString();
    const QString text = Tool("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(text.contains("Staff accounts"));
    for (const QString& user : users)
        EXPECT_TRUE(text.contains(user)) << user.toStdString();
    // Wider than the paper: pages numbered down-across.
    EXPECT_TRUE(text.contains(QRegularExpression("\\b1-1\\b")));
    EXPECT_TRUE(text.contains(QRegularExpression("\\b1-2\\b")));
    // Nothing but the status line on the error stream.
    EXPECT_EQ(pdf.err.trimmed().split('\n').size(), 1) << pdf.err.toStdString();
}

TEST(HeadlessPdf, NeedsAFileAndLeavesNoneWhenItCannotWrite) {
    QTemporaryDir home;
    const Outcome noFile = Kolmaro(kStaff + QStringList{"--format", "pdf"}, home.path());
    EXPECT_EQ(noFile.status, 2);
    EXPECT_TRUE(noFile.err.contains("--format pdf needs --output FILE"))
        << noFile.err.toStdString();

    const QString file = home.filePath("missing folder/report.pdf");
    const Outcome bad =
        Kolmaro(kStaff + QStringList{"--format", "pdf", "--output", file}, home.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.startsWith("kolmaro: cannot write ")) << bad.err.toStdString();
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

namespace {

// A directory of one domain whose users' texts hold LF-only line breaks and markup.
const char kTextsDirectory[] = R"({
  "domains": [{
    "name": "LAB", "controller": "DC1",
    "users": [
      {"name": "lf.only", "full_name": "Lf Only", "comment": "First line\nsecond line",
       "usr_comment": "Upper part\rlower part"},
      {"name": "marked", "full_name": "Marked Up",
       "comment": "<b>Bold words</b> &amp; <i>slanted ones</i>",
       "usr_comment": "<B>Top half</B><BR>bottom half"}
    ],
    "groups": [{"name": "Texts", "members": ["lf.only", "marked"]}]
  }]
})";

Outcome TextsReport(const QTemporaryDir& home, const QString& pdf) {
    const QString directory = home.filePath("texts.json");
    QFile json(directory);
    EXPECT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(kTextsDirectory);
    json.close();
    return Kolmaro({"--directory", directory, "--domain", "LAB", "--group", "Texts", "--format",
                    "pdf", "--output", pdf},
                   home.path());
}

} // namespace

// A cell prints its first line; markup prints in its styles, without its tags.
TEST(HeadlessPdf, CellsPrintTheirFirstLineAndMarkupItsStyles) {
    QTemporaryDir home;
    const QString file = home.filePath("texts.pdf");
    const Outcome pdf = TextsReport(home, file);
    ASSERT_EQ(pdf.status, 0) << pdf.err.toStdString();
    const QString text = Tool("pdftotext", {file, "-"});
    for (const char* shown : {"First line", "Upper part", "Bold words & slanted ones", "Top half"})
        EXPECT_TRUE(text.contains(shown)) << shown << "\n" << text.toStdString();
    for (const char* hidden : {"second line", "lower part", "bottom half", "<", "&amp;"})
        EXPECT_FALSE(text.contains(hidden)) << hidden << "\n" << text.toStdString();
    const QString fonts = Tool("pdffonts", {file});
    EXPECT_TRUE(fonts.contains("Bold")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("Italic")) << fonts.toStdString();
}

// A settings file that is there but cannot be read is told on standard error; the report is
// printed with the defaults all the same.
TEST(HeadlessPdf, AnUnreadableSettingsFileIsToldAndTheDefaultsPrint) {
    using namespace std::string_literals;
    const std::pair<const char*, std::string> cases[] = {
        {"it is a folder", ""},
        {"it is not a text file", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR[PrintSettings]\r\nTitle=3\r\n"s},
    };
    for (const auto& [reason, junk] : cases) {
        SCOPED_TRACE(reason);
        QTemporaryDir home;
        const QString ini = home.filePath("Kolmaro/Kolmaro.ini");
        if (junk.empty()) {
            ASSERT_TRUE(QDir().mkpath(ini));
        } else {
            ASSERT_TRUE(QDir().mkpath(home.filePath("Kolmaro")));
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(junk.data(), static_cast<qint64>(junk.size()));
        }
        const QString file = home.filePath("texts.pdf");
        const Outcome pdf = TextsReport(home, file);
        EXPECT_EQ(pdf.status, 0);
        const QString expected = "kolmaro: Cannot read the settings file " + ini + ": " + reason +
                                 "; the print settings are the defaults.\n";
        EXPECT_TRUE(QString::fromUtf8(pdf.err).startsWith(expected)) << pdf.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(pdf.err).count('\n'), 2) << "and the status line";
        EXPECT_TRUE(Tool("pdftotext", {file, "-"}).contains("First line"));
    }
}
