// A save that a signal ends leaves nothing behind; one killed outright leaves what the next save
// removes; and the signal handling of the rest of the program stays as it was.
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/FileText.h"
#include "workbook/ChildProcess.h"
#include "workbook/WorkbookFixtures.h"
#include "workbook/XlsxServer.h"

namespace {

using namespace kolmaro::automation;
using namespace kolmaro::test;

// Enough rows that the library takes seconds to pack them.
ComputedBlock LargeBlock(std::function<void(int row)> onRow = {}) {
    return ComputedBlock(60000, 18, [onRow](int r, int c) {
        if (c == 0 && onRow)
            onRow(r);
        return std::to_string(r) + "," + std::to_string(c) + " some text to pack";
    });
}

class InterruptedSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(QDir().mkpath(TempFolder()));
        ASSERT_TRUE(QDir().mkpath(TargetFolder()));
        options_.temporaryFolder = TempFolder().toStdString();
        options_.diagnostics = [](const std::string&) {};
        std::ofstream(Target()) << "the old report";
    }
    QString TempFolder() const { return work_.filePath(QStringLiteral("tmp")); }
    QString TargetFolder() const { return work_.filePath(QStringLiteral("reports")); }
    std::string Target() const { return (TargetFolder() + "/report.xlsx").toStdString(); }
    std::string TargetText() const { return ReadFileText(QString::fromStdString(Target())); }

    // Waits until a name starting with `prefix` shows in `folder`; false after a minute.
    static bool WaitForEntry(const QString& folder, const std::string& prefix) {
        for (int i = 0; i < 60000; ++i) {
            for (const std::string& name : FolderEntries(folder))
                if (name.rfind(prefix, 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Starts a save of the large block to the target in a child process.
    std::unique_ptr<ChildProcess> StartSave(std::function<void(int row)> onRow = {}) {
        return std::make_unique<ChildProcess>(
            [this, onRow] { return SaveMessage(options_, LargeBlock(onRow), Target()); });
    }

    QTemporaryDir work_;
    XlsxServerOptions options_;
};

TEST_F(InterruptedSaveTest, ASignalThatEndsTheSaveLeavesNothingBehind) {
    struct SignalCase {
        const char* what;
        int signal;
        bool whileWriting; // else while the rows are kept
    };
    const SignalCase cases[] = {
        {"TERM while the rows are kept", SIGTERM, false},
        {"INT while the rows are kept", SIGINT, false},
        {"TERM while the file is written", SIGTERM, true},
        {"INT while the file is written", SIGINT, true},
        {"HUP while the file is written", SIGHUP, true},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ChildProcess> child;
        if (c.whileWriting) {
            child = StartSave();
            // The temporary file beside the target exists from the start of the writing.
            ASSERT_TRUE(WaitForEntry(TargetFolder(),
                                     "report.xlsx.kolmaro-" + std::to_string(child->Pid()) + "-"));
            kill(child->Pid(), c.signal);
        } else {
            // The save kSignals itself half-way through its rows.
            const int signal = c.signal;
            child = StartSave([signal](int row) {
                if (row == 30000)
                    raise(signal);
            });
        }
        const ChildEnd end = child->Wait();
        ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
        EXPECT_EQ(WTERMSIG(end.status), c.signal);
        EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
        EXPECT_EQ(FolderEntries(TargetFolder()), std::vector<std::string>{"report.xlsx"});
        EXPECT_EQ(TargetText(), "the old report");
    }
}

// A reader of the stream that goes away ends the save with SIGPIPE, as for any program.
TEST_F(InterruptedSaveTest, AReaderThatGoesAwayLeavesNothingInTheTemporaryFolder) {
    ChildProcess child([this] {
        int fds[2];
        if (pipe(fds) != 0)
            return std::string("no pipe");
        close(fds[0]);
        const std::string link = (TargetFolder() + "/stream").toStdString();
        if (symlink(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), link.c_str()) != 0)
            return std::string("no link");
        return SaveMessage(options_, LargeBlock(), link);
    });
    const ChildEnd end = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
    EXPECT_EQ(WTERMSIG(end.status), SIGPIPE);
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
}

// What a killed save leaves carries its process id; the next save removes it, and only it: not
// what runs still alive keep, nor any name that is not exactly one of a save's.
TEST_F(InterruptedSaveTest, WhatAKilledSaveLeftIsRemovedByTheNextSave) {
    auto child = StartSave();
    const std::string pid = std::to_string(child->Pid());
    ASSERT_TRUE(WaitForEntry(TargetFolder(), "report.xlsx.kolmaro-" + pid + "-"));
    kill(child->Pid(), SIGKILL);
    child->Wait();
    const auto tmpLeft = FolderEntries(TempFolder());
    const auto targetLeft = FolderEntries(TargetFolder());
    ASSERT_EQ(tmpLeft.size(), 1u);
    EXPECT_EQ(tmpLeft[0].rfind("kolmaro-workbook-" + pid + "-", 0), 0u);
    ASSERT_EQ(targetLeft.size(), 2u);

    // Process 1 runs as long as the system does.
    const std::string ended = pid;
    const std::vector<std::string> keptFolders = {
        "kolmaro-workbook-1-AbC123",
        "kolmaro-workbook-" + ended + "-AbC12",
        "kolmaro-workbook-" + ended + "-AbC1234",
        "kolmaro-workbook-0" + ended + "-AbC123",
        "kolmaro-workbook-" + ended + "-AbC_23",
        "xkolmaro-workbook-" + ended + "-AbC123",
        "kolmaro-workbook-AbC123",
    };
    const std::vector<std::string> keptTmpFiles = {"kolmaro-workbook-" + ended + "-File00"};
    const std::vector<std::string> keptBeside = {
        "report.xlsx.kolmaro-1-AbC123",
        "report.xlsx.kolmaro-" + ended + "-AbC12",
        "report.xlsx.kolmaro-" + ended + "-AbC123.bak",
        ".kolmaro-" + ended + "-AbC123",
        "report.xlsx.kolmaro-x" + ended + "-AbC123",
    };
    const std::vector<std::string> keptBesideFolders = {"folder.kolmaro-" + ended + "-AbC123"};
    // Another file's leftover of the ended run goes as well.
    const std::string otherLeftover = "other.xlsx.kolmaro-" + ended + "-XyZ789";
    for (const auto& name : keptFolders)
        ASSERT_TRUE(QDir(TempFolder()).mkdir(QString::fromStdString(name)));
    for (const auto& name : keptTmpFiles)
        std::ofstream((TempFolder() + "/").toStdString() + name) << "x";
    for (const auto& name : keptBeside)
        std::ofstream((TargetFolder() + "/").toStdString() + name) << "x";
    for (const auto& name : keptBesideFolders)
        ASSERT_TRUE(QDir(TargetFolder()).mkdir(QString::fromStdString(name)));
    std::ofstream((TargetFolder() + "/").toStdString() + otherLeftover) << "x";
    auto expectedTmp = keptFolders;
    expectedTmp.insert(expectedTmp.end(), keptTmpFiles.begin(), keptTmpFiles.end());
    auto expectedTarget = keptBeside;
    expectedTarget.insert(expectedTarget.end(), keptBesideFolders.begin(), keptBesideFolders.end());
    expectedTarget.push_back("report.xlsx");
    std::sort(expectedTmp.begin(), expectedTmp.end());
    std::sort(expectedTarget.begin(), expectedTarget.end());

    SaveBlock(options_, RowsBlock({{"new"}}), Target());
    auto tmpNow = FolderEntries(TempFolder());
    auto targetNow = FolderEntries(TargetFolder());
    std::sort(tmpNow.begin(), tmpNow.end());
    std::sort(targetNow.begin(), targetNow.end());
    EXPECT_EQ(tmpNow, expectedTmp);
    EXPECT_EQ(targetNow, expectedTarget);
}

void OwnHandler(int) {}

std::string Disposition(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_DFL)
        return "default";
    if (current.sa_handler == SIG_IGN)
        return "ignored";
    return current.sa_handler == OwnHandler ? "own" : "the save's";
}

// The save's handler stands in for the default action only, and only while the save runs: what
// the process had before is back after it, and a signal it ignores or handles stays so.
TEST_F(InterruptedSaveTest, TheSavesHandlerStandsInForTheDefaultOnlyWhileItRuns) {
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
    const std::pair<void (*)(int), const char*> cases[] = {
        {SIG_DFL, "the save's"}, {SIG_IGN, "ignored"}, {OwnHandler, "own"}};
    for (const auto& [handler, whileSaving] : cases) {
        for (int s : kSignals)
            signal(s, handler);
        const std::string before = Disposition(SIGTERM);
        SCOPED_TRACE(before);
        std::vector<std::string> during;
        const ComputedBlock block(1, 1, [&](int, int) {
            for (int s : kSignals)
                during.push_back(Disposition(s));
            return std::string("x");
        });
        SaveBlock(options_, block, Target());
        EXPECT_EQ(during, std::vector<std::string>(std::size(kSignals), whileSaving));
        for (int s : kSignals)
            EXPECT_EQ(Disposition(s), before) << s;
    }
    for (int s : kSignals)
        signal(s, SIG_DFL);
}

} // namespace
