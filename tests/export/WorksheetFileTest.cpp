// The worksheet export: the calls it makes on a recording server, and the workbooks the
// platform's server writes, read back by openpyxl and LibreOffice.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <map>
#include <set>

#include "export/ExportFixtures.h"
#include "export/FakeAutomation.h"
#include "export/WorksheetFile.h"
#include "support/AsOrdinaryUser.h"
#include "support/WorkbookReaders.h"
#include "table/EReportGridError.h"
#include "table/ReportTable.h"
#include "workbook/XlsxServer.h"

using namespace kolmaro;
using namespace kolmaro::testing;
using kolmaro::automation::EAutomationError;

namespace {

using Calls = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// The main window's table (18 columns, 40 rows) with a distinct text in every cell.
void FillNumbered(ReportTable& table) {
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, "r" + std::to_string(r) + "c" + std::to_string(c));
}

// The calls that lay out sheet 1 of `widths.size()` columns: its title row bold and frozen, each
// column given its width.
Calls LayoutCalls(const std::vector<int>& widths) {
    const int columns = static_cast<int>(widths.size());
    Calls calls = {"Sheet 1.Range A1:" + WorksheetColumnName(columns) + "1",
                   "Range.Font.Bold := true", "release Range", "Sheet 1.FreezePanes A2"};
    for (int c = 0; c < columns; ++c)
        calls.insert(calls.end(),
                     {"Sheet 1.Range " + WorksheetColumnName(c + 1) + "1",
                      "Range.ColumnWidth := " + std::to_string(widths[static_cast<std::size_t>(c)]),
                      "release Range"});
    return calls;
}

// The calls of a save into a new workbook without sheets, up to the range assignment.
Calls NewWorkbookCalls(const std::string& range, const std::string& block,
                       const std::vector<int>& widths) {
    Calls calls = {"cursor hourglass", "start excel.application", "Application.WorkBooks",
                   "WorkBooks.Add",    "release WorkBooks",       "Workbook.Sheets",
                   "Sheets.Count",     "release Sheets",          "Workbook.WorkSheets",
                   "WorkSheets.Add",   "release WorkSheets",      "Sheet 1.Name := Kolmaro"};
    const Calls layout = LayoutCalls(widths);
    calls.insert(calls.end(), layout.begin(), layout.end());
    calls.insert(calls.end(),
                 {"Sheet 1.Range " + range, "Range.Value := " + block, "release Range",
                  "Workbook.SaveAs /reports/book.xlsx", "release Worksheet", "release Workbook",
                  "Application.Quit", "release Application", "cursor arrow"});
    return calls;
}

bool Called(const AutomationLog& log, const std::string& call) {
    return std::find(log.calls.begin(), log.calls.end(), call) != log.calls.end();
}

TEST(WorksheetFile, OneRangeAssignmentFillsTheSheetKolmaroOfANewWorkbook) {
    struct Case {
        const char* what;
        int hiddenColumn; // -1: none
        std::string range;
        std::string block;
        std::vector<int> widths; // "r39c9" is the longest text of column 9
    };
    const Case cases[] = {
        {"all 18 columns",
         -1,
         "A1:R40",
         "40x18",
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6}},
        {"stored column 1 hidden",
         1,
         "A1:Q40",
         "40x17",
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportTable table;
        FillNumbered(table);
        if (c.hiddenColumn >= 0)
            table.ConcealColumn(c.hiddenColumn);
        AutomationLog log;
        RecordingCursor cursor(log);
        WriteWorksheetFile(table, "/reports/book.xlsx", "Kolmaro", cursor, RecordingServer(log));
        EXPECT_EQ(log.calls, NewWorkbookCalls(c.range, c.block, c.widths));
        EXPECT_EQ(log.block, ShownCells(table));
        EXPECT_EQ(log.liveReferences, 0);
        const std::string hidden = "c" + std::to_string(c.hiddenColumn);
        for (const auto& row : log.block)
            for (const auto& cell : row)
                EXPECT_FALSE(cell.size() > hidden.size() &&
                             cell.compare(cell.size() - hidden.size(), hidden.size(), hidden) == 0)
                    << "a cell of the hidden column: " << cell;
    }
}

TEST(WorksheetFile, TheBlockHoldsEveryShownCellWithoutCarriageReturns) {
    ReportTable table;
    table.SetRowCount(3);
    table.SetColCount(4);
    const Rows cells = {
        {"User", "=1+2", "", "00042"},
        {"a\r\nb", "\r", "line\rbreak", "\n\n"},
        {"", "caf\xC3\xA9", "\xFF", "  "},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            table.SetCell(c, r, cells[std::size_t(r)][std::size_t(c)]);
    AutomationLog log;
    RecordingCursor cursor(log);
    WriteWorksheetFile(table, "/reports/book.xlsx", "Kolmaro", cursor, RecordingServer(log));
    EXPECT_EQ(log.block, (Rows{
                             {"User", "=1+2", "", "00042"},
                             {"a\nb", "", "linebreak", "\n\n"},
                             {"", "caf\xC3\xA9", "\xFF", "  "},
                         }));
}

// Widths count characters, not bytes, line by line, up to the cap; an empty column keeps the
// server's width.
TEST(WorksheetFile, EachColumnIsAsWideAsItsLongestLineUpToTheCap) {
    ReportTable table;
    table.SetRowCount(3);
    table.SetColCount(7);
    const Rows cells = {
        {"User", "M\xC3\xBCller", "", "a\r\nbcd", std::string(61, 'x'), "\xFF\xFE", "\xE2\x82\xAC"},
        {"Al", "", "", "ab\nc", "", "ab", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {"Administrator", "\xE6\x97\xA5\xE6\x9C\xAC", "", "", "y", "", ""},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            table.SetCell(c, r, cells[std::size_t(r)][std::size_t(c)]);
    const ReportValueBlock block(table);
    // Two bytes that start no character show as two replacement characters.
    EXPECT_EQ(WorksheetColumnWidths(block, kWorksheetColumnWidthCap),
              (std::vector<int>{13, 6, 0, 3, 60, 2, 2}));
    EXPECT_EQ(WorksheetColumnWidths(block, 4), (std::vector<int>{4, 4, 0, 3, 4, 2, 2}));

    AutomationLog log;
    RecordingCursor cursor(log);
    WriteWorksheetFile(table, "/reports/book.xlsx", "Kolmaro", cursor, RecordingServer(log));
    EXPECT_FALSE(Called(log, "Sheet 1.Range C1"));
    EXPECT_TRUE(Called(log, "Range.ColumnWidth := 60"));
}

TEST(WorksheetFile, TheSheetIsFoundByItsExactNameAndTheLastMatchWins) {
    struct Case {
        const char* what;
        std::vector<std::string> existing;
        std::string sheetName;
        std::string filled; // the sheet that gets the range
        bool added;
        bool renamed;
    };
    const Case cases[] = {
        {"none yet", {}, "Kolmaro", "Sheet 1", true, true},
        // Spreadsheets keep names unique without regard to case, so this is another sheet.
        {"differs in case", {"kolmaro"}, "Kolmaro", "Sheet 2", true, true},
        {"present", {"Sheet1", "Kolmaro", "Sheet3"}, "Kolmaro", "Sheet 2", false, false},
        // Not possible in a spreadsheet, but the search does not stop at the first match.
        {"present twice", {"Kolmaro", "Other", "Kolmaro"}, "Kolmaro", "Sheet 3", false, false},
        {"no name: a new sheet under the server's name", {"Sheet1"}, "", "Sheet 2", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportTable table;
        AutomationLog log;
        log.newWorkbookSheets = c.existing;
        RecordingCursor cursor(log);
        WriteWorksheetFile(table, "/reports/book.xlsx", c.sheetName, cursor, RecordingServer(log));
        EXPECT_TRUE(Called(log, c.filled + ".Range A1:R40"));
        EXPECT_EQ(Called(log, "WorkSheets.Add"), c.added);
        EXPECT_EQ(Called(log, c.filled + ".Name := Kolmaro"), c.renamed);
        // Every sheet's name is read, also after a match; none when no name is wanted.
        for (std::size_t i = 1; i <= c.existing.size(); ++i)
            EXPECT_EQ(Called(log, "Sheet " + std::to_string(i) + ".Name"), !c.sheetName.empty())
                << i;
        EXPECT_EQ(Called(log, "Sheets.Count"), !c.sheetName.empty());
        EXPECT_EQ(log.liveReferences, 0);
        EXPECT_EQ(log.calls.back(), "cursor arrow");
    }
}

TEST(WorksheetFile, AServerThatDoesNotStartGivesExcelOleServerNotFound) {
    for (const char* failure : {"start", "start throws"}) {
        SCOPED_TRACE(failure);
        ReportTable table;
        AutomationLog log;
        log.failingCall = failure;
        RecordingCursor cursor(log);
        try {
            WriteWorksheetFile(table, "/reports/book.xlsx", "Kolmaro", cursor,
                               RecordingServer(log));
            ADD_FAILURE() << "no error";
        } catch (const EReportGridError& e) {
            EXPECT_STREQ(e.what(), "Excel OLE server not found");
        }
        EXPECT_EQ(log.calls,
                  (Calls{"cursor hourglass", "start excel.application", "cursor arrow"}));
    }
    // No starter at all: a build without a server.
    ReportTable table;
    AutomationLog log;
    RecordingCursor cursor(log);
    EXPECT_THROW(WriteWorksheetFile(table, "book.xlsx", "Kolmaro", cursor, {}), EReportGridError);
    EXPECT_EQ(log.calls, (Calls{"cursor hourglass", "cursor arrow"}));
}

TEST(WorksheetFile, AFailureOfTheServerEndsTheSaveReleasesEverythingAndRestoresTheCursor) {
    const char* steps[] = {"Application.WorkBooks", "WorkBooks.Add",   "Workbook.Sheets",
                           "Sheets.Count",          "Sheets[1]",       "Sheet 1.Name",
                           "Workbook.WorkSheets",   "WorkSheets.Add",  "Sheet 2.Name := ",
                           "Sheet 2.Range",         "Range.Font.Bold", "Sheet 2.FreezePanes",
                           "Range.ColumnWidth",     "Range.Value",     "Workbook.SaveAs",
                           "Application.Quit"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        ReportTable table;
        FillNumbered(table);
        AutomationLog log;
        log.newWorkbookSheets = {"Sheet1"};
        log.failingCall = step;
        RecordingCursor cursor(log);
        try {
            WriteWorksheetFile(table, "/reports/book.xlsx", "Kolmaro", cursor,
                               RecordingServer(log));
            ADD_FAILURE() << "no error";
        } catch (const EAutomationError& e) {
            EXPECT_STREQ(e.what(), "the server failed");
        }
        // Nothing after the failed call but releases, the request to quit, and the arrow.
        const auto failed = std::find_if(log.calls.begin(), log.calls.end(),
                                         [&](const auto& c) { return c.rfind(step, 0) == 0; });
        ASSERT_NE(failed, log.calls.end());
        for (auto it = failed + 1; it != log.calls.end() - 1; ++it)
            EXPECT_TRUE(it->rfind("release ", 0) == 0 || *it == "Application.Quit") << *it;
        EXPECT_EQ(log.calls.back(), "cursor arrow");
        EXPECT_EQ(log.liveReferences, 0);
        EXPECT_EQ(
            std::count(log.calls.begin(), log.calls.end(), "Workbook.SaveAs /reports/book.xlsx"),
            std::string(step) == "Workbook.SaveAs" || std::string(step) == "Application.Quit" ? 1
                                                                                              : 0);
    }
}

TEST(WorksheetFile, RangeTextsNameTheLastColumnAndRow) {
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{40, 18}, "A1:R40"},  {{25, 18}, "A1:R25"},         {{40, 17}, "A1:Q40"},
        {{1, 1}, "A1:A1"},     {{7, 26}, "A1:Z7"},           {{7, 27}, "A1:AA7"},
        {{7, 52}, "A1:AZ7"},   {{7, 53}, "A1:BA7"},          {{7, 702}, "A1:ZZ7"},
        {{7, 703}, "A1:AAA7"}, {{100001, 18}, "A1:R100001"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(WorksheetRangeText(size.first, size.second), text);
}

// Through the platform's server: what spreadsheets read back from the file.
class WorksheetFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(WorksheetFileOnDisk, SpreadsheetsReadBackEveryShownCell) {
    ReportTable table;
    FillHostileTable(table);
    table.SetCell(2, 4, "=1+2");
    table.SetCell(4, 4, "00042");
    const std::string file = Path("report.xlsx");
    WriteWorksheetFile(table, file, "Kolmaro");

    // Every shown cell as it was, without carriage returns, and U+FFFD for what is not UTF-8.
    Rows expected = ShownCells(table);
    for (auto& row : expected)
        for (auto& cell : row) {
            for (const NamedText& t : HostileTexts())
                if (t.text == cell && t.asRead)
                    cell = *t.asRead;
            cell.erase(std::remove(cell.begin(), cell.end(), '\r'), cell.end());
        }
    ASSERT_EQ(expected[4][2], "=1+2");
    ASSERT_EQ(expected[4][3], "00042"); // stored column 3 is hidden, so 4 is shown at 3
    const std::pair<const char*, std::function<test::WorkbookContent(const std::string&)>>
        readers[] = {{"openpyxl", test::ReadWithOpenpyxl},
                     {"LibreOffice", test::ReadWithLibreOffice}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const test::WorkbookContent content = read(file);
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        EXPECT_EQ(content.sheets[0].name, "Kolmaro");
        const Rows got = test::Trimmed(content.sheets[0].rows);
        const Rows want = test::Trimmed(expected);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t r = 0; r < want.size(); ++r) {
            ASSERT_EQ(got[r].size(), want[r].size()) << "row " << r;
            for (std::size_t d = 0; d < want[r].size(); ++d)
                EXPECT_TRUE(got[r][d] == want[r][d])
                    << "row " << r << ", column " << d << ": " << got[r][d].substr(0, 80)
                    << " instead of " << want[r][d].substr(0, 80);
        }
        for (const auto& type : content.sheets[0].cellTypes)
            EXPECT_EQ(type, "s");
    }
}

TEST_F(WorksheetFileOnDisk, TheTitleRowIsBoldAndFrozenAndEachColumnFitsItsTexts) {
    ReportTable table;
    table.SetRowCount(3);
    table.SetColCount(4);
    const Rows cells = {
        {"User", "Full name", "Comment", "Id"},
        {"jm", "M\xC3\xBCller, J\xC3\xBCrgen", std::string(80, 'x'), "00042"},
        {"administrator", "", "=1+2", "7"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            table.SetCell(c, r, cells[std::size_t(r)][std::size_t(c)]);
    const std::string file = Path("layout.xlsx");
    WriteWorksheetFile(table, file, "Kolmaro");

    const test::WorkbookLayout layout = test::ReadLayoutWithOpenpyxl(file);
    ASSERT_EQ(layout.error, "");
    ASSERT_EQ(layout.sheets.size(), 1u);
    const test::SheetLayout& sheet = layout.sheets[0];
    EXPECT_EQ(sheet.frozenAt, "A2");
    EXPECT_EQ(sheet.boldCells, (std::set<std::string>{"A1", "B1", "C1", "D1"}));
    // A spreadsheet stores a width with the margin of its cells: a little over the characters.
    const std::map<std::string, int> characters = {{"A", 13}, {"B", 14}, {"C", 60}, {"D", 5}};
    ASSERT_EQ(sheet.columnWidths.size(), characters.size());
    for (const auto& [column, count] : characters) {
        SCOPED_TRACE(column);
        ASSERT_EQ(sheet.columnWidths.count(column), 1u);
        EXPECT_GE(sheet.columnWidths.at(column), count);
        EXPECT_LT(sheet.columnWidths.at(column), count + 1);
    }
    // Formats change nothing of the values: every cell is still a text as it was.
    const test::WorkbookContent content = test::ReadWithOpenpyxl(file);
    ASSERT_EQ(content.error, "");
    ASSERT_EQ(content.sheets.size(), 1u);
    EXPECT_EQ(content.sheets[0].rows, cells);
    EXPECT_EQ(content.sheets[0].cellTypes, (std::set<std::string>{"s"}));
}

// A cell holding U+FFFE or U+FFFF cost a spreadsheet every row from there on. Each character no
// workbook can hold reads back as U+FFFD, and the report comes back whole.
TEST_F(WorksheetFileOnDisk, CharactersNoWorkbookCanHoldCostNoRows) {
    ReportTable table;
    table.SetRowCount(48);
    FillNumbered(table);
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> early[] = {
        {"a\xEF\xBF\xBE"
         "b",
         "a" + r + "b"},
        {"\xEF\xBF\xBF", r},
        {"bell\x07", "bell" + r},
        {"\x1F\x1B"
         "esc",
         r + r + "esc"},
    };
    Rows expected;
    for (std::size_t k = 0; k < std::size(early); ++k)
        table.SetCell(int(k), int(k) + 1, early[k].first);
    expected = ShownCells(table);
    for (std::size_t k = 0; k < std::size(early); ++k)
        expected[k + 1][k] = early[k].second;
    const std::string file = Path("report.xlsx");
    WriteWorksheetFile(table, file, "Kolmaro");
    const std::pair<const char*, std::function<test::WorkbookContent(const std::string&)>>
        readers[] = {{"openpyxl", test::ReadWithOpenpyxl},
                     {"LibreOffice", test::ReadWithLibreOffice}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const test::WorkbookContent content = read(file);
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        EXPECT_EQ(content.sheets[0].rows, expected);
    }
}

// Nothing can be renamed over a device: the workbook goes into it, and it stays a device. The
// devices are made in the test's folder (which takes the superuser), so that a save that replaced
// them would harm nothing else.
TEST_F(WorksheetFileOnDisk, ADeviceTakesTheWorkbookInPlace) {
    ReportTable table;
    FillNumbered(table);
    struct DeviceCase {
        const char* name;
        dev_t device;
        std::string message;
    };
    const DeviceCase cases[] = {
        {"null", makedev(1, 3), ""},
        {"full", makedev(1, 7), "Cannot write file " + Path("full") + ": No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string device = Path(c.name);
        if (mknod(device.c_str(), S_IFCHR | 0666, c.device) != 0)
            GTEST_SKIP() << "cannot make a device: " << std::strerror(errno);
        std::string got;
        try {
            WriteWorksheetFile(table, device, "Kolmaro");
        } catch (const EAutomationError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.message);
        struct stat after {};
        ASSERT_EQ(lstat(device.c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, c.device);
        // The save's own temporary folder is gone again.
        const QString mine = "kolmaro-workbook-" + QString::number(getpid()) + "-*";
        EXPECT_EQ(QDir(QDir::tempPath()).entryList({mine}, QDir::AllEntries | QDir::Hidden),
                  QStringList{});
    }
    EXPECT_EQ(QDir(dir_.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"full", "null"}));
}

TEST_F(WorksheetFileOnDisk, AnUnwritableTargetKeepsTheOldFile) {
    const QString folder = dir_.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string file = (folder + "/report.xlsx").toStdString();
    {
        QFile old(QString::fromStdString(file));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old report");
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    ReportTable table;
    FillNumbered(table);
    std::string message;
    // Root writes into any folder; the save runs with an ordinary user's file permissions.
    try {
        const test::AsOrdinaryUser asUser;
        WriteWorksheetFile(table, file, "Kolmaro");
    } catch (const EAutomationError& e) {
        message = e.what();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(message, "Cannot create file " + file + ": Permission denied");
    QFile old(QString::fromStdString(file));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll().toStdString(), "the old report");
    EXPECT_EQ(FolderEntries(folder), QStringList{"report.xlsx"});
}

} // namespace
