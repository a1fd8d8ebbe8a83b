// Where a workbook can be saved: streams that must stay what they are, names that name nothing a
// workbook can go into, and file systems that fill up under the save.
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/FileText.h"
#include "support/WorkbookReaders.h"
#include "workbook/ChildProcess.h"
#include "workbook/WorkbookFixtures.h"
#include "workbook/XlsxServer.h"

namespace {

using namespace kolmaro::automation;
using namespace kolmaro::test;

const TextRows kRows = {{"User", "Comment"}, {"alice", "00042"}, {"bob", "=1+2"}};

// Reads a stream to its end on a thread of its own, as the reader of a pipe does.
class StreamReader {
public:
    explicit StreamReader(std::function<int()> open)
        : thread_([this, open] {
              const int fd = open();
              char buffer[65536];
              for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
                  bytes_.append(buffer, std::size_t(n));
              if (fd >= 0)
                  close(fd);
          }) {}
    ~StreamReader() {
        if (thread_.joinable())
            thread_.join();
    }
    std::string Bytes() {
        thread_.join();
        return bytes_;
    }

private:
    std::string bytes_;
    std::thread thread_;
};

class XlsxSaveTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(QDir().mkpath(TempFolder()));
        options_.temporaryFolder = TempFolder().toStdString();
        options_.diagnostics = [](const std::string&) {};
    }
    QString TempFolder() const { return work_.filePath(QStringLiteral("tmp")); }
    std::string Path(const char* name) const { return work_.filePath(name).toStdString(); }

    // Both spreadsheets read back the rows from `bytes`, kept in a file of their own.
    void ExpectTheRows(const std::string& bytes) {
        const std::string file = Path("as-read.xlsx");
        std::ofstream(file, std::ios::binary) << bytes;
        const std::pair<const char*, std::function<WorkbookContent(const std::string&)>> readers[] =
            {{"openpyxl", ReadWithOpenpyxl}, {"LibreOffice", ReadWithLibreOffice}};
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(name);
            const WorkbookContent content = read(file);
            ASSERT_EQ(content.error, "");
            ASSERT_EQ(content.sheets.size(), 1u);
            EXPECT_EQ(Trimmed(content.sheets[0].rows), kRows);
        }
        std::remove(file.c_str());
    }

    QTemporaryDir work_;
    XlsxServerOptions options_;
};

mode_t TypeOf(const std::string& path, dev_t* device = nullptr) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return 0;
    if (device)
        *device = info.st_rdev;
    return info.st_mode & S_IFMT;
}

// A FIFO, a character device or a stream of the process cannot be renamed over: the workbook
// goes into it and it stays what it was.
TEST_F(XlsxSaveTargetTest, AStreamGetsTheWorkbookAndStaysAStream) {
    // A FIFO in a folder of the test's own.
    const std::string fifo = Path("pipe.xlsx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        StreamReader reader([&] { return open(fifo.c_str(), O_RDONLY | O_CLOEXEC); });
        EXPECT_EQ(SaveMessage(options_, RowsBlock(kRows), fifo), "");
        ExpectTheRows(reader.Bytes());
    }
    EXPECT_EQ(TypeOf(fifo), S_IFIFO);

    // A link to a stream of the process, as /dev/stdout is: the link stays.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const std::string link = Path("stdout-like");
    ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(pipeFds[1])).c_str(), link.c_str()), 0);
    {
        StreamReader reader([&] { return pipeFds[0]; });
        EXPECT_EQ(SaveMessage(options_, RowsBlock(kRows), link), "");
        close(pipeFds[1]);
        ExpectTheRows(reader.Bytes());
    }
    EXPECT_EQ(TypeOf(link), S_IFLNK);

    // A character device, made in the test's folder (which takes the superuser) so that a save
    // that replaced it would harm nothing else.
    const std::string device = Path("null");
    const bool madeDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (madeDevice) {
        EXPECT_EQ(SaveMessage(options_, RowsBlock(kRows), device), "");
        dev_t number = 0;
        EXPECT_EQ(TypeOf(device, &number), S_IFCHR);
        EXPECT_EQ(number, makedev(1, 3));
    }
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
    std::vector<std::string> entries = {"pipe.xlsx", "stdout-like", "tmp"};
    if (madeDevice)
        entries.insert(entries.begin(), "null");
    EXPECT_EQ(FolderEntries(work_.path()), entries);
}

TEST_F(XlsxSaveTargetTest, WhatCannotTakeAWorkbookIsRefusedWithItsReason) {
    const std::string socketPath = Path("socket.xlsx");
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(QDir().mkpath(work_.filePath("folder.xlsx")));
    ASSERT_EQ(symlink("folder.xlsx", Path("link-to-folder.xlsx").c_str()), 0);
    // A stream of the process that is not open.
    ASSERT_EQ(symlink("/proc/self/fd/987", Path("closed-stream").c_str()), 0);
    struct RefusedCase {
        std::string fileName;
        std::string message;
    };
    const RefusedCase cases[] = {
        {socketPath,
         "Cannot create file " + socketPath + ": not a file or a stream that can be written"},
        {Path("folder.xlsx"), "Cannot create file " + Path("folder.xlsx") + ": Is a directory"},
        {Path("link-to-folder.xlsx"),
         "Cannot create file " + Path("link-to-folder.xlsx") + ": Is a directory"},
        {Path("closed-stream"),
         "Cannot create file " + Path("closed-stream") + ": the stream it names is not open"},
    };
    const auto before = FolderEntries(work_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(SaveMessage(options_, RowsBlock(kRows), c.fileName), c.message);
        EXPECT_EQ(FolderEntries(work_.path()), before);
        EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
    }
    EXPECT_EQ(TypeOf(socketPath), S_IFSOCK);
    // The full device takes nothing; made in the test's folder, as for the null device.
    const std::string full = Path("full");
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        EXPECT_EQ(SaveMessage(options_, RowsBlock(kRows), full),
                  "Cannot write file " + full + ": No space left on device");
        dev_t number = 0;
        EXPECT_EQ(TypeOf(full, &number), S_IFCHR);
        EXPECT_EQ(number, makedev(1, 7));
        EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
    }
    EXPECT_EQ(TypeOf(Path("link-to-folder.xlsx")), S_IFLNK);
    close(listener);
}

// Mounts a file system of `kilobytes` in memory on `folder`, seen by this process alone; "" or
// why it cannot.
std::string MountSmall(const std::string& folder, long kilobytes) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        return std::string("no mount namespace: ") + std::strerror(errno);
    const std::string size = "size=" + std::to_string(kilobytes) + "k";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
        return std::string("no tmpfs: ") + std::strerror(errno);
    return "";
}

long UsedKilobytes(const std::string& folder) {
    struct statvfs info {};
    statvfs(folder.c_str(), &info);
    return long((info.f_blocks - info.f_bfree) * info.f_frsize / 1024);
}

// A full disk under the target and a temporary folder that fills up, each in a small file
// system of its own (which takes the superuser). Either way the save fails, says why, keeps the
// old file and leaves nothing; and where there is room enough it succeeds.
TEST_F(XlsxSaveTargetTest, AFileSystemThatFillsUpFailsTheSaveWithItsReason) {
    const std::string target = work_.filePath("target").toStdString();
    const std::string tmp = TempFolder().toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
    // How much the rows of the block take in the temporary folder, measured in a child of its own.
    const ChildEnd measured = RunInChild([&]() -> std::string {
        if (std::string why = MountSmall(tmp, 64 * 1024); !why.empty())
            return why;
        auto app = StartXlsxServer(options_);
        auto book = app->WorkBooks()->Add();
        book->WorkSheets()->Add()->Range("A1:R2000")->SetValue(MidSizedBlock());
        return std::to_string(UsedKilobytes(tmp));
    });
    if (measured.output.find_first_not_of("0123456789") != std::string::npos)
        GTEST_SKIP() << measured.output;
    const long rows = std::stol(measured.output);
    ASSERT_GT(rows, 500);

    struct FullCase {
        const char* what;
        std::string mountOn;
        long kilobytes;
        std::string message; // "": the save succeeds
    };
    const std::string file = target + "/report.xlsx";
    const std::string inTmp = " in the temporary folder " + tmp;
    const FullCase cases[] = {
        {"target's disk full", target, 64,
         "Cannot write file " + file + ": No space left on device"},
        {"no room for the rows", tmp, 64,
         "Cannot write file " + file + ": No space left on device" + inTmp},
        // Room for the rows, but not for the sheet the library assembles from them.
        {"no room to assemble the sheet", tmp, rows * 3 / 2,
         "Cannot write file " + file + ": No space left on device" + inTmp},
        {"room enough", tmp, rows * 2 + 64, ""},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildEnd end = RunInChild([&]() -> std::string {
            if (std::string why = MountSmall(c.mountOn, c.kilobytes); !why.empty())
                return why;
            std::ofstream(file) << "the old file";
            const std::string message = SaveMessage(options_, MidSizedBlock(), file);
            std::string old;
            std::getline(std::ifstream(file), old);
            std::string left;
            for (const std::string& folder : {target, tmp})
                for (const std::string& name : FolderEntries(QString::fromStdString(folder)))
                    left += " " + name;
            return message + "|" + (message.empty() ? "" : old) + "|" + left;
        });
        const std::string kept = c.message.empty() ? "" : "the old file";
        EXPECT_EQ(end.output, c.message + "|" + kept + "| report.xlsx");
        if (c.message.empty()) {
            const WorkbookContent content = ReadWithOpenpyxl(file);
            ASSERT_EQ(content.error, "");
            ASSERT_EQ(content.sheets.size(), 1u);
            EXPECT_EQ(content.sheets[0].rows.size(), 2000u);
        }
    }
}

} // namespace
