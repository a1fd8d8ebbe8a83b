// Files are replaced only when complete: every failure leaves the old file and no temporary one.
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "export/CsvFile.h"
#include "export/ExportFixtures.h"
#include "export/HtmlFile.h"
#include "support/AsOrdinaryUser.h"
#include "support/FileText.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

using test::AsOrdinaryUser;
using test::ReadFileText;
using test::WriteFileText;

// Files may grow to `bytes` only; a larger write fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

enum class Writer { Csv, Html };

void Save(Writer writer, const ReportTable& table, const std::string& name,
          const ExportProgress& progress = {}) {
    if (writer == Writer::Csv)
        WriteCsvFile(table, name, progress);
    else
        WriteHtmlFile(table, THTMLSettings{}, name);
}

struct FailureCase {
    const char* name;
    Writer writer;
    // Makes the save fail; the folder holds the old file "report".
    std::function<void(const QString& folder, std::function<void()> save)> run;
    // The error's text after "Cannot ... file PATH".
    std::string message;
    // A fresh table, whose file fits in a write buffer, instead of the hostile one.
    bool small = false;
};

class FailedSave : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedSave, LeavesTheOldFileAndNoTemporaryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("reports");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/report";
    WriteFileText(target, "the good report\r\n");
    ReportTable table;
    if (!GetParam().small)
        FillHostileTable(table);

    std::string error;
    GetParam().run(folder, [&] {
        try {
            Save(GetParam().writer, table, target.toStdString());
        } catch (const EReportGridError& e) {
            error = e.what();
        }
    });
    EXPECT_EQ(error, GetParam().message.empty()
                         ? std::string()
                         : (GetParam().message.starts_with(":")
                                ? "Cannot write file " + target.toStdString() + GetParam().message
                                : GetParam().message + " " + target.toStdString()));
    EXPECT_EQ(ReadFileText(target), "the good report\r\n");
    EXPECT_EQ(FolderEntries(folder), QStringList{"report"});
}

void Unwritable(const QString& folder, std::function<void()> save) {
    QFile::setPermissions(QFileInfo(folder).path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther);
    QFile::setPermissions(folder,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    {
        AsOrdinaryUser user;
        save();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void DiskFull(const QString&, std::function<void()> save) {
    FileSizeLimit limit(16 * 1024);
    save();
}

void DiskFullAtOnce(const QString&, std::function<void()> save) {
    FileSizeLimit limit(1024);
    save();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedSave,
    ::testing::Values(
        FailureCase{"CsvUnwritableFolder", Writer::Csv, Unwritable, "Cannot create file"},
        FailureCase{"HtmlUnwritableFolder", Writer::Html, Unwritable, "Cannot create file"},
        FailureCase{"CsvDiskFull", Writer::Csv, DiskFull, ": File too large"},
        FailureCase{"HtmlDiskFull", Writer::Html, DiskFull, ": File too large"},
        FailureCase{"CsvSmallFileDiskFull", Writer::Csv, DiskFullAtOnce, ": File too large", true},
        FailureCase{"HtmlSmallFileDiskFull", Writer::Html, DiskFullAtOnce, ": File too large",
                    true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ExportFile, AMissingFolderCannotBeCreated) {
    QTemporaryDir dir;
    const std::string name = dir.filePath("no such folder/report.csv").toStdString();
    ReportTable table;
    for (const Writer writer : {Writer::Csv, Writer::Html}) {
        try {
            Save(writer, table, name);
            ADD_FAILURE() << "no error";
        } catch (const EReportGridError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + name);
        }
    }
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{});
}

TEST(ExportFile, AStoppedSaveLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("report.csv");
    WriteFileText(target, "old");
    ReportTable table;
    FillHostileTable(table);
    WriteCsvFile(table, target.toStdString(), [](int rows, int) { return rows < 5; });
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"report.csv"});
}

TEST(ExportFile, ACompleteSaveReplacesTheFileAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString target = dir.filePath("report.csv");
    WriteFileText(target, "old");
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(target, permissions);
    ReportTable table;
    table.SetRowCount(1);
    WriteCsvFile(table, target.toStdString());
    EXPECT_EQ(ReadFileText(target).substr(0, 12), "UserID,PWD A");
    EXPECT_EQ(QFile::permissions(target) & QFileDevice::Permissions(0x7077), permissions);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"report.csv"});
}

} // namespace
