// File > Print and File > Print Preview as the user meets them in the main window.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/UKolmaro.h"
#include "base/LocalTime.h"
#include "sample/SampleDirectory.h"
#include "support/MessageBoxWatcher.h"
#include "table/ReportTable.h"
#include "table/view/TReportGrid.h"

using namespace kolmaro;

namespace {

QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60'000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::string UserName(int i) {
    return "user" + std::to_string(1000 + i);
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TKolmaroForm>(sample, RegionalSettings::UnitedStates(),
                                              std::make_shared<MemoryKeyValueStore>());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ReportTable& t = form->StringGrid->Table();
        t.SetRowCount(users + 1);
        for (int r = 1; r <= users; ++r) {
            t.SetCell(0, r, UserName(r));
            t.SetCell(7, r, "Full Name " + std::to_string(r));
        }
        // Few enough columns for one page width.
        for (int c : {3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 16, 17})
            t.ConcealColumn(c);
        form->PrintSettings = TPrintsettings::ReadDefaults();
        form->PrintSettings.PageNr = ppBottomCenter;
        form->PrintSettings.PageNumSep = "/";
        form->PrintSettings.Date = ppTopRight;
        form->PrintSettings.DateFormat = "dd/mm/yyyy";
        form->PrintClock = [] { return EncodeDateTime(CivilTime{2026, 3, 5, 14, 7, 0, 0}); };
    }

    // Types `path` as the PDF file of the print dialog and clicks one of its buttons.
    void ChooseFile(QPrintDialog* dialog, const QString& path, const QString& button) {
        offeredPageRange = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, path);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << button.toStdString();
        dialog->reject();
    }

    QStringList Files() const {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    const int users = 90;
    QTemporaryDir dir;
    SampleDirectory sample = SampleDirectory::BuiltIn();
    std::unique_ptr<TKolmaroForm> form;
    bool offeredPageRange = true;
};

} // namespace

TEST_F(PrintTest, PrintAndPreviewFollowPrintSetupOnTheFileMenu) {
    QStringList captions;
    for (QAction* a : form->File1->actions())
        captions << a->text();
    EXPECT_EQ(captions,
              (QStringList{"&Save As", "Print Se&tup", "&Print", "Print Pre&view", "E&xit"}));
    EXPECT_TRUE(form->Print1->isEnabled());
    EXPECT_TRUE(form->PrintPreview1->isEnabled());
}

TEST_F(PrintTest, PrintingToAPdfFileFromTheDialog) {
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    test::WhenShown<QPrintDialog> dialog(
        [&](QPrintDialog* d) { ChooseFile(d, path, QStringLiteral("&Print")); });
    form->Print1->trigger();
    ASSERT_TRUE(dialog.Seen());
    EXPECT_FALSE(offeredPageRange);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("report.pdf")});

    const int pages = Tool(QStringLiteral("pdfinfo"), {path})
                          .section(QStringLiteral("Pages:"), 1)
                          .section('\n', 0, 0)
                          .trimmed()
                          .toInt();
    ASSERT_GE(pages, 2);
    const QString text =
        Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    for (int r = 1; r <= users; ++r)
        EXPECT_TRUE(text.contains(QString::fromStdString(UserName(r)))) << UserName(r);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(p).arg(pages))) << p;
    EXPECT_EQ(text.count(QStringLiteral("05/03/2026")), pages);
    // Hidden columns stay off the paper.
    EXPECT_TRUE(text.contains(QStringLiteral("Full Name 7")));
    EXPECT_FALSE(text.contains(QStringLiteral("Home Dir")));
}

TEST_F(PrintTest, CancellingTheDialogPrintsNothing) {
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    test::WhenShown<QPrintDialog> dialog(
        [&](QPrintDialog* d) { ChooseFile(d, path, QStringLiteral("Cancel")); });
    form->Print1->trigger();
    ASSERT_TRUE(dialog.Seen());
    EXPECT_EQ(Files(), QStringList());
}

TEST_F(PrintTest, AFileThatCannotBeWrittenShowsTheErrorBoxAndLeavesNothing) {
    // The dialog accepts the folder, which then gives way to a plain file before the report is
    // written, as when another program removes it.
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/report.pdf");
    test::WhenShown<QPrintDialog> dialog([&](QPrintDialog* d) {
        QObject::connect(d, &QDialog::accepted, [&] {
            QDir(folder).removeRecursively();
            QFile plain(folder);
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        });
        ChooseFile(d, path, QStringLiteral("&Print"));
    });
    test::MessageBoxWatcher box;
    form->Print1->trigger();
    ASSERT_TRUE(dialog.Seen());
    ASSERT_TRUE(box.Seen());
    EXPECT_EQ(box.Title(), "Domain Kolmaro");
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    const std::string message = box.Text();
    EXPECT_EQ(message.rfind("Unable to write to " + path.toStdString(), 0), 0u) << message;
    EXPECT_EQ(Files(), QStringList{QStringLiteral("out")});
    EXPECT_TRUE(QFileInfo(folder).isFile());
}

TEST_F(PrintTest, SettingsThatLeaveNoRoomShowTheErrorBoxAndPrintNothing) {
    form->PrintSettings.HeaderSize = 5000;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    test::WhenShown<QPrintDialog> dialog(
        [&](QPrintDialog* d) { ChooseFile(d, path, QStringLiteral("&Print")); });
    test::MessageBoxWatcher box;
    form->Print1->trigger();
    ASSERT_TRUE(dialog.Seen());
    ASSERT_TRUE(box.Seen());
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    EXPECT_EQ(box.Text(), "The print settings leave no room for the table on the page.");
    EXPECT_EQ(Files(), QStringList());

    test::WhenShown<QPrintPreviewDialog> preview([](QPrintPreviewDialog* p) { p->reject(); });
    test::MessageBoxWatcher previewBox;
    form->PrintPreview1->trigger();
    ASSERT_TRUE(previewBox.Seen());
    EXPECT_EQ(previewBox.Text(), "The print settings leave no room for the table on the page.");
}

TEST_F(PrintTest, ThePreviewShowsThePagesPrintMakes) {
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    test::WhenShown<QPrintDialog> dialog(
        [&](QPrintDialog* d) { ChooseFile(d, path, QStringLiteral("&Print")); });
    form->Print1->trigger();
    const int printed = Tool(QStringLiteral("pdfinfo"), {path})
                            .section(QStringLiteral("Pages:"), 1)
                            .section('\n', 0, 0)
                            .trimmed()
                            .toInt();

    int shown = -1;
    bool printOffered = true;
    test::WhenShown<QPrintPreviewDialog> preview([&](QPrintPreviewDialog* p) {
        auto* widget = p->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(widget, nullptr);
        shown = widget->pageCount();
        printOffered = false;
        for (QAction* a : p->findChildren<QAction*>())
            printOffered = printOffered || (a->text() == QStringLiteral("Print") && a->isVisible());
        p->reject();
    });
    form->PrintPreview1->trigger();
    ASSERT_TRUE(preview.Seen());
    EXPECT_EQ(shown, printed);
    EXPECT_GE(shown, 2);
    EXPECT_FALSE(printOffered);
}
