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
