// A large table's HTML is built in parts on several threads: running out of memory on one of
// them reaches the caller as std::bad_alloc, as it does on the caller's own thread.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "export/HtmlFile.h"
#include "support/RefusedMemory.h"
#include "table/ReportTable.h"

using namespace kolmaro;

namespace {

void FillLargeTable(ReportTable& table) {
    table.SetRowCount(40000);
    for (int r = 1; r < table.RowCount(); ++r)
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, "user" + std::to_string(r) + " & <" + std::to_string(c) + ">");
}

TEST(HtmlFileThreads, RunningOutOfMemoryOnAnotherThreadReachesTheCaller) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor builds the document in one part";
    ReportTable table;
    FillLargeTable(table);
    QTemporaryDir dir;
    const std::string path = dir.filePath("report.html").toStdString();
    {
        // The pieces of the document are a megabyte and more.
        const test::MemoryRefusedElsewhere refused(1024 * 1024);
        EXPECT_THROW(BuildHtmlDocument(table, THTMLSettings{}), std::bad_alloc);
        EXPECT_THROW(WriteHtmlFile(table, THTMLSettings{}, path), std::bad_alloc);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    // With the memory back, the same table is written whole.
    WriteHtmlFile(table, THTMLSettings{}, path);
    EXPECT_EQ(QFile(QString::fromStdString(path)).size(),
              static_cast<qint64>(BuildHtmlDocument(table, THTMLSettings{}).Size()));
}

} // namespace
