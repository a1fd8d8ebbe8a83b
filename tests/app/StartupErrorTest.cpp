// Errors that stop the program before its window opens, as a user meets them: from a terminal,
// and from the desktop, where only a box can tell them.
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "app/StartupError.h"

using namespace kolmaro;

namespace {

const char* const kBrokenFile = "{\"domains\": [}";
const char* const kBrokenMessage =
    "JSON error at line 1, column 14: object is missing after a comma";

std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& text) {
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

TEST(StartupError, WithADisplayTheErrorBoxTellsItToo) {
    ASSERT_TRUE(DisplayAvailable()) << "the tests run with a Qt platform";
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QObject guard;
    std::function<void()> poll = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                title = box->windowTitle().toStdString();
                text = box->text().toStdString();
                icon = box->icon();
                box->accept();
                return;
            }
        QTimer::singleShot(10, &guard, poll);
    };
    QTimer::singleShot(0, &guard, poll);
    const std::string message = std::string("lab.json: ") + kBrokenMessage;
    char name[] = "kolmaro";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ReportStartupError(1, argv, message, 2), 2);
    EXPECT_EQ(title, "Domain Kolmaro");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, message + ".");
}

// From a terminal without a display the message goes to standard error and the program ends at
// once with status 2; with a display it waits on the error box that shows the same message.
TEST(StartupError, ABrokenDirectoryFileEndsTheStartWithStatusTwo) {
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "broken.json", kBrokenFile);
    const std::string expected = "kolmaro: " + path + ": " + kBrokenMessage + "\n";

    QProcess terminal;
    terminal.setProcessEnvironment(WithoutDisplay());
    terminal.start(QStringLiteral(KOLMARO_EXECUTABLE),
                   {"--directory", QString::fromStdString(path)});
    ASSERT_TRUE(terminal.waitForFinished(30000));
    EXPECT_EQ(terminal.exitCode(), 2);
    EXPECT_EQ(terminal.readAllStandardError().toStdString(), expected);

    QProcess desktop;
    QProcessEnvironment env = WithoutDisplay();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    desktop.setProcessEnvironment(env);
    desktop.setReadChannel(QProcess::StandardError);
    desktop.start(QStringLiteral(KOLMARO_EXECUTABLE),
                  {"--directory", QString::fromStdString(path)});
    QByteArray err;
    while (!err.contains('\n') && desktop.waitForReadyRead(30000))
        err += desktop.readAllStandardError();
    EXPECT_EQ(err.toStdString().substr(0, expected.size()), expected);
    EXPECT_FALSE(desktop.waitForFinished(500)) << "no box held the program";
    desktop.kill();
    desktop.waitForFinished(30000);
}

// A directory file that names no local computer finds its own domains.
TEST(StartupError, ADirectoryFileWithoutALocalComputerIsUsable) {
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "lab.json",
                                       R"({"domains": [{"name": "LAB", "controller": "LABDC",
             "users": [{"name": "ann"}], "groups": [{"name": "Staff", "members": ["ann"]}]}]})");
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.start(QStringLiteral(KOLMARO_EXECUTABLE),
            {"report", "--directory", QString::fromStdString(path), "--domain", "LAB", "--group",
             "Staff", "--format", "tsv"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError().toStdString(), "Displayed 1 of 1 users.\n");
    EXPECT_TRUE(p.readAllStandardOutput().contains("\r\nann\t"));
}

} // namespace
