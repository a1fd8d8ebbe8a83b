// `kolmaro report --format pdf`: the printed report as a file, with the stored print settings.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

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

void WriteFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void WriteSettings(const QString& home, const QByteArray& lines) {
    WriteFile(home + "/Kolmaro/Kolmaro.ini", "[PrintSettings]\r\n" + lines);
}

// The UserID column of the report, from its JSON form.
QStringList Users(const QStringList& source, const QString& home) {
    const Outcome json = Kolmaro(source, home);
    EXPECT_EQ(json.status, 0) << json.err.toStdString();
    QStringList users;
    for (const auto& row : QJsonDocument::fromJson(json.out).array())
        users << row.toObject().value("UserID").toString();
    return users;
}

struct Word {
    QString text;
    double left, top, right, bottom;
};

struct Page {
    double width = 0, height = 0;
    QList<Word> words;
};

// The words of a PDF file with their boxes, in points, page by page.
QList<Page> Words(const QString& file) {
    const QString xml = Tool("pdftotext", {"-bbox", file, "-"});
    static const QRegularExpression pageRe(
        "<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">(.*?)</page>",
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordRe("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" "
                                           "xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">(.*?)</word>");
    QList<Page> pages;
    for (const auto& p : pageRe.globalMatch(xml)) {
        Page page{p.captured(1).toDouble(), p.captured(2).toDouble(), {}};
        for (const auto& w : wordRe.globalMatch(p.captured(3)))
            page.words.append({w.captured(5)
                                   .replace("&lt;", "<")
                                   .replace("&gt;", ">")
                                   .replace("&quot;", "\"")
                                   .replace("&amp;", "&"),
                               w.captured(1).toDouble(), w.captured(2).toDouble(),
                               w.captured(3).toDouble(), w.captured(4).toDouble()});
        pages.append(page);
    }
    return pages;
}

// No word leaves its page or shares paper with another, give or take half a point.
void ExpectWordsClear(const QList<Page>& pages) {
    constexpr double slack = 0.5;
    for (int n = 0; n < pages.size(); ++n) {
        const Page& page = pages[n];
        for (int i = 0; i < page.words.size(); ++i) {
            const Word& a = page.words[i];
            EXPECT_TRUE(a.left >= -slack && a.top >= -slack && a.right <= page.width + slack &&
                        a.bottom <= page.height + slack)
                << "page " << n + 1 << ": " << a.text.left(40).toStdString() << " leaves the paper";
            for (int j = i + 1; j < page.words.size(); ++j) {
                const Word& b = page.words[j];
                const bool across = std::min(a.right, b.right) - std::max(a.left, b.left) > slack;
                const bool down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > slack;
                EXPECT_FALSE(across && down) << "page " << n + 1 << ": " << a.text.toStdString()
                                             << " over " << b.text.toStdString();
            }
        }
    }
}

int Count(const QList<Page>& pages, const QString& text) {
    int n = 0;
    for (const Page& page : pages)
        for (const Word& w : page.words)
            n += w.text == text;
    return n;
}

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

TEST(HeadlessPdf, EveryUserPrintsAndNoWordOverlapsAnotherOrLeavesThePaper) {
    QTemporaryDir home;
    const QStringList users = Users(kStaff, home.path());
    ASSERT_GE(users.size(), 40);
    const QString file = home.filePath("report.pdf");
    const auto print = [&](const QByteArray& settings) {
        WriteSettings(home.path(), settings);
        QFile::remove(file);
        const Outcome pdf =
            Kolmaro(kStaff + QStringList{"--format", "pdf", "--output", file}, home.path());
        EXPECT_EQ(pdf.status, 0) << pdf.err.toStdString();
        return Words(file);
    };
    // Some user names are also other cells' texts; each shows as often as with no settings.
    const QList<Page> plain = print("");
    const QByteArray title = "QUARTERLY MEMBERSHIP REPORT OF THE DOMAIN USERS GROUP FOR THE AUDIT "
                             "COMMITTEE REVIEWS";
    ASSERT_EQ(title.size(), 85);
    QByteArray manyLines;
    for (int k = 1; k <= 100'000; ++k)
        manyLines += "Line" + QByteArray::number(k) + "\\r\\n";
    struct Case {
        const char* name;
        QByteArray settings;
        QStringList everyPage; // words on every page, top down
    };
    const Case cases[] = {
        {"a fixed width of 0", "UseFixedWidth=Y\r\n", {}},
        {"a fixed height of 0", "UseFixedHeight=Y\r\n", {}},
        {"a fixed width narrower than a letter", "UseFixedWidth=Y\r\nFixedWidth=5\r\n", {}},
        {"an 85-character title between the time and the date",
         "Title=3\r\nTitleText=" + title + "\r\nDate=2\r\nDateFormat=dd/mm/yyyy\r\nTime=1\r\n",
         {"QUARTERLY", "COMMITTEE", "REVIEWS"}},
        {"a bottom title of four lines beside the page number",
         "Title=6\r\nPageNr=5\r\nTitleLines=\"First\\r\\nSecond\\r\\nThird\\r\\nFourth\\r\\n\"\r\n",
         {"First", "Second", "Third", "Fourth"}},
        {"100,000 title lines",
         "Title=1\r\nTitleLines=\"" + manyLines + "\"\r\n",
         {"Line1", "Line2", "[99963"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QList<Page> pages = print(k.settings);
        ASSERT_FALSE(pages.isEmpty());
        ExpectWordsClear(pages);
        for (const QString& user : users)
            EXPECT_EQ(Count(pages, user), Count(plain, user)) << user.toStdString();
        for (int n = 0; n < pages.size(); ++n) {
            double top = -1;
            for (const QString& text : k.everyPage) {
                const auto& words = pages[n].words;
                const auto found = std::find_if(words.begin(), words.end(),
                                                [&](const Word& w) { return w.text == text; });
                ASSERT_NE(found, words.end()) << "page " << n + 1 << ": " << text.toStdString();
                EXPECT_GE(found->top, top) << text.toStdString();
                top = found->top;
            }
        }
    }
}

TEST(HeadlessPdf, SettingsThatLeaveNoRoomForTheTableFailAndWriteNothing) {
    QTemporaryDir home;
    const QString file = home.filePath("out/report.pdf");
    ASSERT_TRUE(QDir().mkpath(home.filePath("out")));
    const QByteArray cases[] = {
        "HeaderSize=5000\r\n",
        "LeftSize=2000\r\nRightSize=2000\r\nHeaderSize=2000\r\nFooterSize=2000\r\n",
        "FontSize=1000\r\n",
        "FooterFontSize=1000\r\nPageNr=6\r\n",
        "HeaderSize=3000\r\nTime=1\r\n",
    };
    for (const QByteArray& settings : cases) {
        SCOPED_TRACE(settings.toStdString());
        WriteSettings(home.path(), settings);
        const Outcome pdf =
            Kolmaro(kStaff + QStringList{"--format", "pdf", "--output", file}, home.path());
        EXPECT_EQ(pdf.status, 1);
        EXPECT_EQ(pdf.err.toStdString(),
                  "kolmaro: The print settings leave no room for the table on the page.\n");
        EXPECT_EQ(QDir(home.filePath("out"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

namespace {

// A directory of one domain whose Domain Users are the given accounts.
QByteArray Directory(const QJsonArray& users) {
    QJsonArray members;
    for (const auto& u : users)
        members.append(u.toObject().value("name"));
    const QJsonObject domain{
        {"name", "CORP"},
        {"controller", "DC1"},
        {"users", users},
        {"groups",
         QJsonArray{QJsonObject{{"name", "Domain Users"}, {"rid", 513}, {"members", members}}}}};
    const QJsonObject directory{
        {"local_computer", QJsonObject{{"machine", "WS01"}}},
        {"domains", QJsonArray{domain}},
        {"servers", QJsonArray{QJsonObject{{"name", "WS01"}, {"trusts", QJsonArray{"CORP"}}}}}};
    return QJsonDocument(directory).toJson(QJsonDocument::Compact);
}

const QStringList kDirectoryReport = {"--domain", "CORP", "--group", "Domain Users", "--directory"};

} // namespace

TEST(HeadlessPdf, RepeatedUserNamesGiveWayToACommentTheyWouldPushOffThePaper) {
    // The widest comment, in Liberation Sans 10 pt, fits between the margins alone (194 mm of
    // 200) but not after the repeated user names (13 mm more), nor on the paper (210 mm).
    const QStringList words = QString("alpha bravo charlie delta echo foxtrot golf hotel india "
                                      "juliett kilo lima mike november oscar papa")
                                  .split(' ');
    QJsonArray users;
    for (int i = 1; i <= 300; ++i) {
        QString comment = QString("Comment %1:").arg(i);
        for (int k = 0; comment.size() < 40 + i % 40; ++k)
            comment += ' ' + words[(i + k) % words.size()];
        if (i == 150)
            comment = QString(103, 'x');
        comment += QString(" end%1").arg(i);
        users.append(QJsonObject{{"name", QString("user%1").arg(i, 3, 10, QChar('0'))},
                                 {"comment", comment}});
    }
    QTemporaryDir home;
    WriteFile(home.filePath("users.json"), Directory(users));
    WriteSettings(home.path(), "RepeatFixedCols=Y\r\nBorders=1\r\nPageNr=6\r\n");
    const QString file = home.filePath("report.pdf");
    const Outcome pdf = Kolmaro(kDirectoryReport + QStringList{home.filePath("users.json"),
                                                               "--format", "pdf", "--output", file},
                                home.path());
    ASSERT_EQ(pdf.status, 0) << pdf.err.toStdString();
    const QList<Page> pages = Words(file);
    ExpectWordsClear(pages);
    for (int i = 1; i <= 300; ++i) {
        EXPECT_GE(Count(pages, QString("user%1").arg(i, 3, 10, QChar('0'))), 1) << i;
        EXPECT_EQ(Count(pages, QString("end%1").arg(i)), 1) << "comment " << i << " whole";
    }
}

TEST(HeadlessPdf, ACellOfMegabytesPrintsWhatReachesThePaper) {
    // Letters at random, so that what the file holds of them cannot be compressed away.
    QString longName = "Long";
    unsigned seed = 1;
    while (longName.size() < 4'000'000) {
        seed = seed * 1103515245u + 12345u;
        longName += QChar('a' + static_cast<char>(seed >> 16) % 26);
    }
    QJsonArray users;
    for (int i = 1; i <= 41; ++i)
        users.append(QJsonObject{{"name", QString("user%1").arg(i)},
                                 {"full_name", i == 6 ? longName : QString("User %1").arg(i)}});
    QTemporaryDir home;
    WriteFile(home.filePath("users.json"), Directory(users));
    const QString file = home.filePath("report.pdf");
    const Outcome pdf = Kolmaro(kDirectoryReport + QStringList{home.filePath("users.json"),
                                                               "--format", "pdf", "--output", file},
                                home.path());
    ASSERT_EQ(pdf.status, 0) << pdf.err.toStdString();
    const QList<Page> pages = Words(file);
    for (int i = 1; i <= 41; ++i)
        EXPECT_EQ(Count(pages, QString("user%1").arg(i)), 1) << i;
    bool shown = false;
    for (const Page& page : pages)
        for (const Word& w : page.words)
            shown = shown || (w.text.size() > 20 && longName.startsWith(w.text.left(20)));
    EXPECT_TRUE(shown);
    // The millions of characters past the paper's edge are not in the file.
    EXPECT_LT(QFileInfo(file).size(), 200'000);
}
