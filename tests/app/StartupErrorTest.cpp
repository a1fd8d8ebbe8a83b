// Errors that stop the program before its window opens, as a user meets them: from a terminal,
// and from the desktop, where only a box can tell them.
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/StartupError.h"
#include "support/AddressSpace.h"
#include "support/FileText.h"
#include "support/MessageBoxWatcher.h"

using namespace kolmaro;

namespace {

const char* const kBrokenFile = "{\"domains\": [}";
const char* const kBrokenMessage =
    "JSON error at line 1, column 14: object is missing after a comma";

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// A display is one a person can see: a window-system platform, not an offscreen one.
TEST(StartupError, ADisplayIsOneAPersonCanSee) {
    const char* const names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::optional<std::string>> saved;
    for (const char* n : names)
        saved.push_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
    const struct {
        const char* platform;
        const char* display;
        const char* wayland;
        bool available;
    } cases[] = {
        {nullptr, ":0", nullptr, true},      {nullptr, nullptr, "wayland-0", true},
        {"xcb", nullptr, nullptr, true},     {"wayland", nullptr, "wayland-0", true},
        {"offscreen", ":0", nullptr, false}, {"minimal:enable_fonts", ":0", nullptr, false},
        {nullptr, nullptr, nullptr, false},  {"", "", "", false},
    };
    for (const auto& c : cases) {
        const char* values[] = {c.platform, c.display, c.wayland};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(DisplayAvailable(), c.available)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[static_cast<std::size_t>(i)])
            setenv(names[i], saved[static_cast<std::size_t>(i)]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(StartupError, WithADisplayTheErrorBoxTellsItToo) {
    test::MessageBoxWatcher box;
    const std::string message = std::string("lab.json: ") + kBrokenMessage;
    char name[] = "kolmaro";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ReportStartupError(1, argv, message, 2, true), 2);
    EXPECT_EQ(box.Title(), "Domain Kolmaro");
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    EXPECT_EQ(box.Text(), message + ".");
}

// From a terminal the message goes to standard error and the program ends at once with status 2,
// as it does on a platform that draws nowhere to be seen (no box would ever be answered there).
TEST(StartupError, ABrokenDirectoryFileEndsTheStartWithStatusTwo) {
    QTemporaryDir dir;
    const std::string path = test::WriteFileIn(dir, "broken.json", kBrokenFile);
    const std::string expected = "kolmaro: " + path + ": " + kBrokenMessage + "\n";
    for (const char* platform : {"", "offscreen"}) {
        SCOPED_TRACE(platform);
        QProcessEnvironment env = WithoutDisplay();
        if (*platform != '\0')
            env.insert("QT_QPA_PLATFORM", platform);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KOLMARO_EXECUTABLE), {"--directory", QString::fromStdString(path)});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(p.readAllStandardError().toStdString(), expected);
    }
}

// Running out of memory while the directory file is read is no fault of the file: status 1 and
// the one message, not a usage error's status 2. The limit is what a small report needs, far
// short of what this file takes to read.
TEST(StartupError, RunningOutOfMemoryReadingTheFileEndsWithStatusOne) {
    if (!test::AddressSpaceLimitsWork())
        GTEST_SKIP() << "AddressSanitizer needs more address space than any limit";
    QTemporaryDir dir;
    std::string users;
    for (int i = 0; i < 20000; ++i)
        users += (i > 0 ? ", " : "") + std::string("{\"name\": \"u") + std::to_string(i) +
                 "\", \"comment\": \"" + std::string(2000, 'c') + "\"}";
    const std::string path = test::WriteFileIn(
        dir, "wide.json",
        R"({"domains": [{"name": "LAB", "controller": "LABDC", "users": [)" + users + "]}]}");
    const QString program = QStringLiteral(KOLMARO_EXECUTABLE);
    const qint64 bytes = test::SmallestAddressSpaceFor(
        program, {"report", "--sample", "--domain", "CORP", "--group", "Sales"});
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    test::StartWithAddressSpace(p, program, {"--directory", QString::fromStdString(path)}, bytes);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardError().toStdString(), "kolmaro: Not enough memory.\n");
}

// A directory file that names no local computer finds its own domains.
TEST(StartupError, ADirectoryFileWithoutALocalComputerIsUsable) {
    QTemporaryDir dir;
    const std::string path =
        test::WriteFileIn(dir, "lab.json",
                          R"({"domains": [{"name": "LAB", "controller": "LABDC",
             "users": [{"name": "ann"}], "groups": [{"name": "Staff", "members": ["ann"]}]}]})");
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.start(QStringLiteral(KOLMARO_EXECUTABLE),
            {"report", "--directory", QString::fromStdString(path), "--domain", "LAB", "--group",
             "Staff", "--format", "tsv"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError().toStdString(), "Displayed 1 of 1 users (from LABDC).\n");
    EXPECT_TRUE(p.readAllStandardOutput().contains("\r\nann\t"));
}

} // namespace
