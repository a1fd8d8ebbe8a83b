// The HTML file opened in headless Chromium: its cells are text, no script of theirs runs, and
// non-ASCII names show as written although the file has no head.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

#include <gtest/gtest.h>

#include "export/ExportFixtures.h"
#include "export/HtmlFile.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

const QString kChromium = QStringLiteral("/usr/bin/chromium");

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(kChromium))
            GTEST_SKIP() << "Chromium is not installed";
        ASSERT_TRUE(dir.isValid());
    }

    // The document as the browser holds it once its scripts had time to run.
    std::string LoadedDom(const QString& path) {
        QStringList args = {"--headless", "--disable-gpu", "--no-first-run",
                            "--disable-background-networking", "--disable-component-update",
                            "--disable-sync", "--user-data-dir=" + dir.filePath("profile"),
                            // Image errors and timers fire within this much virtual time.
                            "--virtual-time-budget=3000", "--dump-dom",
                            QUrl::fromLocalFile(path).toString()};
        // Chromium's sandbox does not start as root.
        if (geteuid() == 0)
            args.insert(1, "--no-sandbox");
        QProcess process;
        process.start(kChromium, args);
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput().toStdString();
    }

    QTemporaryDir dir;
};

TEST_F(Browser, ScriptsInCellsDoNotRunAndNamesShowAsWritten) {
    ReportTable table;
    FillHostileTable(table);
    table.SetCell(0, 1, "<svg onload=\"document.title='pwned'\">");
    const QString path = dir.filePath("report.html");
    WriteHtmlFile(table, THTMLSettings{}, path.toStdString());

    const std::string dom = LoadedDom(path);
    ASSERT_NE(dom.find("<table"), std::string::npos) << dom;
    // Setting the title would have given the document a title element.
    EXPECT_EQ(dom.find("<title"), std::string::npos);
    EXPECT_EQ(dom.find("pwned</title>"), std::string::npos);
    for (const char* element : {"<script", "<img", "<svg"})
        EXPECT_EQ(dom.find(element), std::string::npos) << element;
    EXPECT_NE(dom.find("&lt;img src=x onerror=\"document.title='pwned'\"&gt;"), std::string::npos);
    // Read as UTF-8: a guessed legacy code page would show two characters for each of these.
    EXPECT_NE(dom.find("J\xC3\xBCrgen M\xC3\xBCller"), std::string::npos);
    EXPECT_NE(dom.find("\xE6\x9D\xB1\xE4\xBA\xAC"), std::string::npos);
}

// The same check sees a script that does run: cell text written as it stands.
TEST_F(Browser, TheCheckSeesAScriptThatRuns) {
    const QString path = dir.filePath("unescaped.html");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<table><tr><td><img src=x onerror=\"document.title='pwned'\"></td></tr></table>");
    file.close();
    EXPECT_NE(LoadedDom(path).find("<title>pwned</title>"), std::string::npos);
}

} // namespace
