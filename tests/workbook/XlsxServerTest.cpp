#include "workbook/XlsxServer.h"

#include "support/WorkbookReaders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/AsOrdinaryUser.h"
#include "support/FileText.h"
#include "workbook/WorkbookFixtures.h"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kolmaro::automation;
using namespace kolmaro::test;

// Whatever reaches file descriptor 2 while one of these is alive.
class StderrRecorder {
public:
    StderrRecorder() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~StderrRecorder() { Stop(); }
    std::string Stop() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
                text_.append(buffer, n);
            std::fclose(file_);
        }
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

class XlsxServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(QDir().mkpath(TempFolder()));
        options_.temporaryFolder = TempFolder().toStdString();
        options_.diagnostics = [this](const std::string& line) { diagnostics_.push_back(line); };
    }
    QString TempFolder() const { return work_.filePath(QStringLiteral("tmp")); }
    std::string Path(const char* name) const { return work_.filePath(name).toStdString(); }

    void Save(const ValueBlock& block, const std::string& fileName) {
        SaveBlock(options_, block, fileName);
    }

    QTemporaryDir work_;
    XlsxServerOptions options_;
    std::vector<std::string> diagnostics_;
};

TEST_F(XlsxServerTest, EverySpreadsheetReadsBackEveryCellAsTheTextItWas) {
    const std::string tenKb = [] {
        std::string s;
        while (s.size() < 10240)
            s += "0123456789 ten kilobytes, ";
        return s;
    }();
    std::vector<std::string> header;
    for (int c = 0; c < 18; ++c)
        header.push_back("Title " + std::to_string(c));
    const std::vector<std::string> special = {
        "=1+2",
        "00042",
        "1.5E3",
        "12/25/2026",
        "TRUE",
        "line one\nline two",
        "caf\xC3\xA9 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
        tenKb,
        "",
        "  leading and trailing  ",
        "tab\there",
        "<b>&amp;</b> \"quoted\"",
        "_x0041_ stays as typed",
        "control \x01 character", // no workbook can hold it
        "@SUM(A1)",
        "-",
        "+1",
        "last",
    };
    TextRows rows = {header, special};
    // A second row proves that an invalid sequence spoils neither its cell nor the cells after it.
    std::vector<std::string> broken(18, "after");
    broken[0] = "bad \xFF byte";
    broken[1] = "cut \xE6\x97 short";
    rows.push_back(broken);
    rows.push_back(std::vector<std::string>(18, "end"));
    TextRows expected = rows;
    expected[1][13] = "control \xEF\xBF\xBD character";
    expected[2][0] = "bad \xEF\xBF\xBD byte";
    expected[2][1] = "cut \xEF\xBF\xBD short";

    const std::string file = Path("report.xlsx");
    Save(RowsBlock(rows), file);
    EXPECT_EQ(diagnostics_, std::vector<std::string>{});

    const std::pair<const char*, std::function<WorkbookContent(const std::string&)>> readers[] = {
        {"openpyxl", ReadWithOpenpyxl}, {"LibreOffice", ReadWithLibreOffice}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const WorkbookContent content = read(file);
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        EXPECT_EQ(content.sheets[0].name, "Kolmaro");
        const TextRows got = Trimmed(content.sheets[0].rows);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r)
            EXPECT_EQ(got[r], Trimmed({expected[r]})[0]) << "row " << r;
        // Nothing became a number, a formula or a truth value.
        for (const auto& type : content.sheets[0].cellTypes)
            EXPECT_EQ(type, "s");
    }
}

// U+FFFE or U+FFFF in a cell ended every reader's parse there, so that a spreadsheet kept only
// the rows before it. Each character XML cannot hold reads back as U+FFFD, every row after it
// comes back whole, and the noncharacters XML allows are kept.
TEST_F(XlsxServerTest, CharactersNoWorkbookCanHoldReadBackAsReplacementsAndTheRowsAfterThemWhole) {
    const std::string r = "\xEF\xBF\xBD";
    struct CharacterCase {
        const char* what;
        std::string text;
        std::string asRead;
    };
    const CharacterCase cases[] = {
        {"U+FFFE",
         "a\xEF\xBF\xBE"
         "b",
         "a" + r + "b"},
        {"U+FFFF",
         "a\xEF\xBF\xBF"
         "b",
         "a" + r + "b"},
        {"NUL", std::string("a\0b", 3), "a" + r + "b"},
        {"start of heading",
         "a\x01"
         "b",
         "a" + r + "b"},
        {"backspace", "\x08", r},
        {"vertical tab",
         "a\x0B"
         "b",
         "a" + r + "b"},
        {"form feed",
         "a\x0C"
         "b",
         "a" + r + "b"},
        {"escape", "\x1B[31mred", r + "[31mred"},
        {"unit separator", "a\x1F", "a" + r},
        {"several at once", "\xEF\xBF\xBE\x01\xEF\xBF\xBF", r + r + r},
        // As UTF-8 a surrogate is three bytes that start no sequence.
        {"high surrogate",
         "a\xED\xA0\x80"
         "b",
         "a" + r + r + r + "b"},
        {"low surrogate",
         "a\xED\xBF\xBF"
         "b",
         "a" + r + r + r + "b"},
        {"U+FDD0",
         "a\xEF\xB7\x90"
         "b",
         "a\xEF\xB7\x90"
         "b"},
        {"U+FDEF",
         "a\xEF\xB7\xAF"
         "b",
         "a\xEF\xB7\xAF"
         "b"},
        {"U+1FFFE",
         "a\xF0\x9F\xBF\xBE"
         "b",
         "a\xF0\x9F\xBF\xBE"
         "b"},
        {"U+10FFFF",
         "a\xF4\x8F\xBF\xBF"
         "b",
         "a\xF4\x8F\xBF\xBF"
         "b"},
        {"U+FFFD", "a" + r + "b", "a" + r + "b"},
        {"delete and next line",
         "a\x7F\xC2\x85"
         "b",
         "a\x7F\xC2\x85"
         "b"},
        {"tab and line feed", "a\tb\nc", "a\tb\nc"},
    };
    constexpr int kRows = 48;
    TextRows rows, expected;
    for (int row = 0; row < kRows; ++row) {
        const std::string n = std::to_string(row);
        const auto* c = row < int(std::size(cases)) ? &cases[row] : nullptr;
        rows.push_back({"row " + n, c ? c->text : "plain " + n, "after " + n});
        expected.push_back({"row " + n, c ? c->asRead : "plain " + n, "after " + n});
    }
    const std::string file = Path("characters.xlsx");
    Save(RowsBlock(rows), file);

    const std::pair<const char*, std::function<WorkbookContent(const std::string&)>> readers[] = {
        {"openpyxl", ReadWithOpenpyxl}, {"LibreOffice", ReadWithLibreOffice}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const WorkbookContent content = read(file);
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        const TextRows& got = content.sheets[0].rows;
        ASSERT_EQ(got.size(), std::size_t(kRows));
        for (int row = 0; row < kRows; ++row)
            EXPECT_EQ(got[std::size_t(row)], expected[std::size_t(row)])
                << (row < int(std::size(cases)) ? cases[row].what : "plain row");
    }
}

TEST_F(XlsxServerTest, AHundredThousandRowsComeBackWhole) {
    constexpr int kRows = 100000, kColumns = 18;
    const auto text = [](int r, int c) {
        return c == 0 ? "user" + std::to_string(r) : std::to_string(r * 31 + c) + " x";
    };
    const std::string file = Path("big.xlsx");
    Save(ComputedBlock(kRows, kColumns, text), file);

    const std::pair<const char*, std::function<WorkbookContent(const std::string&)>> readers[] = {
        {"openpyxl", ReadWithOpenpyxl}, {"LibreOffice", ReadWithLibreOffice}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const WorkbookContent content = read(file);
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        const TextRows& got = content.sheets[0].rows;
        ASSERT_EQ(got.size(), std::size_t(kRows));
        int wrong = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                if (std::size_t(c) >= got[std::size_t(r)].size() ||
                    got[std::size_t(r)][std::size_t(c)] != text(r, c))
                    if (++wrong <= 3)
                        ADD_FAILURE() << "cell " << r << "," << c;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(XlsxServerTest, ATextLongerThanACellIsCutWithANoteNotLeftEmpty) {
    std::string longText(40000, 'L');
    longText.replace(0, 5, "START");
    const std::string file = Path("long.xlsx");
    Save(RowsBlock({{"before", longText, "after"}}), file);
    const std::pair<const char*, std::function<WorkbookContent(const std::string&)>> readers[] = {
        {"openpyxl", ReadWithOpenpyxl}, {"LibreOffice", ReadWithLibreOffice}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const WorkbookContent content = read(file);
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        const auto& row = content.sheets[0].rows.at(0);
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[0], "before");
        EXPECT_EQ(row[2], "after");
        EXPECT_LE(QString::fromStdString(row[1]).size(), 32767);
        EXPECT_GT(QString::fromStdString(row[1]).size(), 32700);
        EXPECT_EQ(row[1].rfind("STARTLLL", 0), 0u);
        EXPECT_TRUE(QString::fromStdString(row[1]).endsWith("[cut: 40000 characters in all]"))
            << row[1].substr(row[1].size() - 60);
    }
}

TEST_F(XlsxServerTest, SheetsAreNamedAsASpreadsheetAllows) {
    auto app = StartXlsxServer(options_);
    auto book = app->WorkBooks()->Add();
    // A new workbook has no sheet, so the report's sheet is the only one.
    EXPECT_EQ(book->Sheets()->Count(), 0);
    auto first = book->WorkSheets()->Add();
    EXPECT_EQ(first->Name(), "Sheet1");
    auto second = book->WorkSheets()->Add();
    EXPECT_EQ(second->Name(), "Sheet2");
    first->SetName("Kolmaro");
    EXPECT_EQ(book->Sheets()->Count(), 2);
    EXPECT_EQ(book->Sheets()->Item(1)->Name(), "Kolmaro");
    EXPECT_EQ(book->Sheets()->Item(2)->Name(), "Sheet2");
    EXPECT_THROW(book->Sheets()->Item(3), EAutomationError);
    EXPECT_THROW(book->Sheets()->Item(0), EAutomationError);

    // Names are unique without regard to case; a sheet may change the case of its own.
    EXPECT_THROW(first->SetName("SHEET2"), EAutomationError);
    EXPECT_THROW(second->SetName("kolmaro"), EAutomationError);
    EXPECT_NO_THROW(second->SetName("SHEET2"));
    EXPECT_EQ(second->Name(), "SHEET2");

    struct NameCase {
        std::string name;
        bool allowed;
    };
    const NameCase cases[] = {
        {"", false},
        {std::string(32, 'n'), false},
        {"a/b", false},
        {"a[1]", false},
        {"what?", false},
        {"a*b", false},
        {"a:b", false},
        {"a\\b", false},
        {"'quoted'", false},
        {"bad \xFF", false},
        {std::string(31, 'n'), true},
        {"\xC3\x9C" + std::string(30, 'n'), true}, // 31 characters in 32 bytes
        {"Report 2026-12-24", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.allowed) {
            EXPECT_NO_THROW(second->SetName(c.name));
            EXPECT_EQ(second->Name(), c.name);
        } else {
            EXPECT_THROW(second->SetName(c.name), EAutomationError);
        }
    }
}

TEST_F(XlsxServerTest, RangesAreNamedInA1NotationAndWrittenFromTopToBottom) {
    auto app = StartXlsxServer(options_);
    auto book = app->WorkBooks()->Add();
    auto sheet = book->WorkSheets()->Add();
    for (const char* bad : {"", "A", "1", "A0", "A1:", ":B2", "B2:A1", "A2:A1", "A1:B", "1A",
                            "A1:XFE1", "A1048577", "A-1", "A1 ", "A1:B2:C3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sheet->Range(bad), EAutomationError);
    }
    for (const char* good : {"A1", "a1", "A1:R40", "XFD1048576", "AA10:AB11"}) {
        SCOPED_TRACE(good);
        EXPECT_NO_THROW(sheet->Range(good));
    }
    // The block must have the range's size.
    EXPECT_THROW(sheet->Range("A1:B2")->SetValue(RowsBlock({{"a", "b", "c"}, {"d", "e", "f"}})),
                 EAutomationError);
    sheet->Range("A1:B2")->SetValue(RowsBlock({{"a", "b"}, {"c", "d"}}));
    // Rows already written cannot be written again, later ones can.
    EXPECT_THROW(sheet->Range("A2:B2")->SetValue(RowsBlock(TextRows{{"x", "y"}})),
                 EAutomationError);
    sheet->Range("B3")->SetValue(RowsBlock(TextRows{{"e"}}));
    // Once a sheet holds values its name is fixed.
    EXPECT_THROW(sheet->SetName("Later"), EAutomationError);
    const std::string file = Path("ranges.xlsx");
    book->SaveAs(file);
    const WorkbookContent content = ReadWithOpenpyxl(file);
    ASSERT_EQ(content.error, "");
    ASSERT_EQ(content.sheets.size(), 1u);
    EXPECT_EQ(content.sheets[0].name, "Sheet1");
    EXPECT_EQ(Trimmed(content.sheets[0].rows), (TextRows{{"a", "b"}, {"c", "d"}, {"", "e"}}));
    // A saved workbook is closed; after Quit nothing answers.
    EXPECT_THROW(book->SaveAs(file), EAutomationError);
    app->Quit();
    EXPECT_THROW(app->WorkBooks(), EAutomationError);
}

// Bold, column widths and frozen panes, as a spreadsheet reads them; bold only before the rows,
// whose cells carry their format.
TEST_F(XlsxServerTest, RangesTakeBoldAndWidthsAndASheetFreezesItsPanes) {
    auto app = StartXlsxServer(options_);
    auto book = app->WorkBooks()->Add();
    auto sheet = book->WorkSheets()->Add();
    for (const char* bad : {"", "A0", "A1:B2", "B"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sheet->FreezePanes(bad), EAutomationError);
    }
    for (double bad : {-1.0, 255.5}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sheet->Range("A1")->SetColumnWidth(bad), EAutomationError);
    }
    sheet->FreezePanes("B3");
    sheet->Range("B1:C1")->SetBold();
    sheet->Range("B1:C1")->SetColumnWidth(20);
    sheet->Range("A3")->SetBold();
    sheet->Range("A1:C2")->SetValue(RowsBlock({{"a", "b", "c"}, {"d", "e", "f"}}));
    EXPECT_THROW(sheet->Range("A2")->SetBold(), EAutomationError);
    sheet->Range("A3")->SetValue(RowsBlock(TextRows{{"g"}}));
    const std::string file = Path("looks.xlsx");
    book->SaveAs(file);
    const WorkbookLayout layout = ReadLayoutWithOpenpyxl(file);
    ASSERT_EQ(layout.error, "");
    ASSERT_EQ(layout.sheets.size(), 1u);
    EXPECT_EQ(layout.sheets[0].frozenAt, "B3");
    EXPECT_EQ(layout.sheets[0].boldCells, (std::set<std::string>{"B1", "C1", "A3"}));
    ASSERT_EQ(layout.sheets[0].columnWidths.size(), 2u);
    for (const char* column : {"B", "C"}) {
        SCOPED_TRACE(column);
        EXPECT_GE(layout.sheets[0].columnWidths.at(column), 20);
        EXPECT_LT(layout.sheets[0].columnWidths.at(column), 21);
    }
    const WorkbookContent content = ReadWithOpenpyxl(file);
    ASSERT_EQ(content.error, "");
    EXPECT_EQ(Trimmed(content.sheets[0].rows), (TextRows{{"a", "b", "c"}, {"d", "e", "f"}, {"g"}}));
}

TEST_F(XlsxServerTest, NothingIsLeftBehindButTheSavedFile) {
    {
        auto app = StartXlsxServer(options_);
        auto saved = app->WorkBooks()->Add();
        auto unsaved = app->WorkBooks()->Add();
        for (auto* book : {saved.get(), unsaved.get()})
            book->WorkSheets()->Add()->Range("A1:B2")->SetValue(
                RowsBlock({{"a", "b"}, {"c", "d"}}));
        saved->SaveAs(Path("kept.xlsx"));
        EXPECT_EQ(FolderEntries(TempFolder()).size(), 1u) << "the unsaved workbook's folder";
        app->Quit(); // discards the unsaved workbook, whose reference is still held here
        EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
        EXPECT_THROW(unsaved->SaveAs(Path("never.xlsx")), EAutomationError);
    }
    EXPECT_EQ(FolderEntries(work_.path()), (std::vector<std::string>{"kept.xlsx", "tmp"}));
    // Released without Quit, a server cleans up as well.
    {
        auto app = StartXlsxServer(options_);
        auto book = app->WorkBooks()->Add();
        book->WorkSheets()->Add()->Range("A1")->SetValue(RowsBlock(TextRows{{"a"}}));
    }
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
}

TEST_F(XlsxServerTest, ASavedFileHasTheUsualPermissionsOrThoseOfTheFileItReplaces) {
    const mode_t oldMask = umask(022);
    Save(RowsBlock(TextRows{{"new"}}), Path("new.xlsx"));
    struct stat info;
    ASSERT_EQ(stat(Path("new.xlsx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    ASSERT_TRUE(
        QFile(QString::fromStdString(Path("old.xlsx"))).open(QIODevice::WriteOnly)); // creates it
    ASSERT_EQ(chmod(Path("old.xlsx").c_str(), 0640), 0);
    // Saved through a link, the link stays and the file behind it is replaced.
    ASSERT_EQ(symlink("old.xlsx", Path("link.xlsx").c_str()), 0);
    Save(RowsBlock(TextRows{{"replaced"}}), Path("link.xlsx"));
    umask(oldMask);
    ASSERT_EQ(stat(Path("old.xlsx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat(Path("link.xlsx").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    const WorkbookContent content = ReadWithOpenpyxl(Path("old.xlsx"));
    ASSERT_EQ(content.error, "");
    EXPECT_EQ(content.sheets.at(0).rows, (TextRows{{"replaced"}}));
}

struct FailCase {
    const char* what;
    std::string fileName;
    std::string message;
    std::function<void()> arrange = {};
    std::function<void()> restore = {};
    std::string oldFile = {};         // a file that must keep its bytes
    std::string temporaryFolder = {}; // another one than the test's
};

// Files may grow to a few kilobytes only, and growing further is an error, not a signal.
void LimitFileSize() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{64 * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small);
}

void UnlimitFileSize() {
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &none);
    std::signal(SIGXFSZ, SIG_DFL);
}

// What the library printed during the save of `fileName` is passed on, to the diagnostics or the
// terminal, each line saying what it is about; nothing else is.
void ExpectOnlyLibraryLines(const std::string& fileName, bool toTerminal,
                            const std::string& printed,
                            const std::vector<std::string>& diagnostics) {
    const std::string library = "saving " + fileName + ", the workbook library reported: ";
    std::vector<std::string> lines = diagnostics;
    if (toTerminal) {
        EXPECT_EQ(diagnostics, std::vector<std::string>{});
        for (const QString& line : QString::fromStdString(printed).split('\n', Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
    } else {
        EXPECT_EQ(printed, "");
    }
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind((toTerminal ? "kolmaro: " : "") + library, 0), 0u) << line;
}

// Every way a save can fail leaves the old file as it was and nothing beside it or in the
// temporary folder, says why as the other formats do, and tells the terminal nothing more than
// what the workbook library printed, explained.
TEST_F(XlsxServerTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    const std::string old = "the old file's bytes";
    const auto writeOld = [&](const std::string& path) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old.data(), qint64(old.size()));
    };
    QDir(work_.path()).mkpath("folder.xlsx");
    writeOld(Path("plain.txt"));
    writeOld(Path("limited.xlsx"));
    const std::string tmp = TempFolder().toStdString();
    const auto create = [](const std::string& name, const std::string& why) {
        return "Cannot create file " + name + ": " + why;
    };
    std::vector<FailCase> cases = {
        {"missing folder", Path("no such folder/report.xlsx"),
         create(Path("no such folder/report.xlsx"), "No such file or directory")},
        {"target is a folder", Path("folder.xlsx"), create(Path("folder.xlsx"), "Is a directory")},
        {"a file in the way of the folder",
         Path("plain.txt/report.xlsx"),
         create(Path("plain.txt/report.xlsx"), "Not a directory"),
         {},
         {},
         Path("plain.txt")},
        {"empty name", "", create("", "No such file or directory")},
        {"missing temporary folder",
         Path("report.xlsx"),
         create(Path("report.xlsx"),
                "No such file or directory in the temporary folder " + Path("no tmp")),
         {},
         {},
         "",
         Path("no tmp")},
        // The rows do not fit.
        {"file-size limit", Path("limited.xlsx"),
         "Cannot write file " + Path("limited.xlsx") + ": File too large in the temporary folder " +
             tmp,
         LimitFileSize, UnlimitFileSize, Path("limited.xlsx")},
    };
    // Permissions hold back everybody but the superuser, so as root these saves run with an
    // ordinary user's file permissions.
    const auto asUser = [] { kolmaro::test::UseOrdinaryUsersFilePermissions(); };
    const auto asBefore = [] { kolmaro::test::UseOwnFilePermissions(); };
    chmod(work_.path().toLocal8Bit().constData(), 0755);
    chmod(TempFolder().toLocal8Bit().constData(), 0777);
    QDir(work_.path()).mkpath("readonly");
    QDir(work_.path()).mkpath("open");
    writeOld(Path("readonly/locked.xlsx"));
    writeOld(Path("open/readonly-file.xlsx"));
    chmod(Path("open/readonly-file.xlsx").c_str(), 0444);
    chmod(Path("open").c_str(), 0777);
    chmod(Path("readonly").c_str(), 0555);
    cases.push_back({"folder not writable", Path("readonly/locked.xlsx"),
                     create(Path("readonly/locked.xlsx"), "Permission denied"), asUser, asBefore,
                     Path("readonly/locked.xlsx")});
    // The folder would let the file be replaced, but the file itself is read-only.
    cases.push_back({"file not writable", Path("open/readonly-file.xlsx"),
                     create(Path("open/readonly-file.xlsx"), "Permission denied"), asUser, asBefore,
                     Path("open/readonly-file.xlsx")});
    for (bool toTerminal : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (toTerminal ? " (terminal)" : ""));
            diagnostics_.clear();
            XlsxServerOptions options = options_;
            if (toTerminal)
                options.diagnostics = nullptr;
            if (!c.temporaryFolder.empty())
                options.temporaryFolder = c.temporaryFolder;
            const auto before = FolderEntries(work_.path());
            StderrRecorder terminal;
            if (c.arrange)
                c.arrange();
            const std::string message = SaveMessage(options, MidSizedBlock(), c.fileName);
            if (c.restore)
                c.restore();
            const std::string printed = terminal.Stop();
            EXPECT_EQ(message, c.message);
            if (!c.oldFile.empty()) {
                EXPECT_EQ(ReadFileText(QString::fromStdString(c.oldFile)), old);
            }
            EXPECT_EQ(FolderEntries(work_.path()), before);
            EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
            ExpectOnlyLibraryLines(c.fileName, toTerminal, printed, diagnostics_);
        }
    }
    chmod(Path("readonly").c_str(), 0755);
}

} // namespace
