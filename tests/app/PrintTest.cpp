// File > Print and File > Print Preview as the user meets them in the main window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/UKolmaro.h"
#include "base/LocalTime.h"
#include "print/PreviewPages.h"
#include "print/PrintPreview.h"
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

    // Gives the table `rows` users, enough for their pages to take a while.
    void Grow(int rows) {
        ReportTable& t = form->StringGrid->Table();
        t.SetRowCount(rows + 1);
        for (int r = users + 1; r <= rows; ++r) {
            t.SetCell(0, r, UserName(r));
            t.SetCell(7, r, "Full Name " + std::to_string(r));
        }
    }

    bool StopOnMenuBar() const { return form->menuBar()->actions().contains(form->Stop1); }

    // After a job, whatever way it ended: Run Report is back, nothing is busy or shown.
    void ExpectUsable() const {
        EXPECT_FALSE(StopOnMenuBar());
        EXPECT_FALSE(form->Stop1->isEnabled());
        EXPECT_TRUE(form->RunReport1->isVisible());
        EXPECT_TRUE(form->RunReport1->isEnabled());
        EXPECT_TRUE(form->SaveAs1->isEnabled());
        EXPECT_FALSE(form->Report().IsRunning());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(ShownProgress(), nullptr);
    }

    static QProgressDialog* ShownProgress() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible())
                return p;
        return nullptr;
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

void ClickCancel(QProgressDialog* progress) {
    for (QPushButton* b : progress->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancel")) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no Cancel button";
}

int PdfPages(const QString& path) {
    return Tool(QStringLiteral("pdfinfo"), {path})
        .section(QStringLiteral("Pages:"), 1)
        .section('\n', 0, 0)
        .trimmed()
        .toInt();
}

// Page `page` of a PDF file in grey at `dpi`.
QImage PdfPage(const QString& path, int page, int dpi, const QString& dir) {
    const QString stem = dir + QStringLiteral("/page");
    Tool(QStringLiteral("pdftoppm"),
         {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-f"),
          QString::number(page), QStringLiteral("-l"), QString::number(page),
          QStringLiteral("-singlefile"), path, stem});
    return QImage(stem + QStringLiteral(".pgm"));
}

// The page the preview shows whole: of the runs of rows with paper in them, the tallest (the
// first of equals), over the columns with paper.
QImage ShownPage(PreviewPages* pages) {
    const QImage view = pages->viewport()->grab().toImage();
    const QRgb ground = pages->palette().color(QPalette::Dark).rgb();
    const QRgb shadow = pages->palette().color(QPalette::Shadow).rgb();
    QRect best, run;
    for (int y = 0; y <= view.height(); ++y) {
        QRect row;
        for (int x = 0; y < view.height() && x < view.width(); ++x)
            if (const QRgb c = view.pixel(x, y); c != ground && c != shadow)
                row |= QRect(x, y, 1, 1);
        if (!row.isNull()) {
            run |= row;
            continue;
        }
        if (run.height() > best.height())
            best = run;
        run = QRect();
    }
    return view.copy(best);
}

// How alike two pages are inked, from -1 to 1: the correlation of their darkness in blocks of
// 6 x 6 pixels, over the size they share. Blurred so, a renderer's own antialiasing and a pixel's
// shift weigh little against text or lines in other places.
double Alike(const QImage& a, const QImage& b) {
    const int w = std::min(a.width(), b.width()) / 6, h = std::min(a.height(), b.height()) / 6;
    const auto darkness = [&](const QImage& image) {
        std::vector<double> blocks;
        for (int by = 0; by < h; ++by)
            for (int bx = 0; bx < w; ++bx) {
                double sum = 0;
                for (int y = by * 6; y < by * 6 + 6; ++y)
                    for (int x = bx * 6; x < bx * 6 + 6; ++x)
                        sum += 255 - qGray(image.pixel(x, y));
                blocks.push_back(sum / 36);
            }
        return blocks;
    };
    const std::vector<double> da = darkness(a), db = darkness(b);
    const double n = static_cast<double>(da.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < da.size(); ++i) {
        ma += da[i] / n;
        mb += db[i] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < da.size(); ++i) {
        ab += (da[i] - ma) * (db[i] - mb);
        aa += (da[i] - ma) * (da[i] - ma);
        bb += (db[i] - mb) * (db[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

} // namespace

TEST_F(PrintTest, PrintAndPreviewFollowPrintSetupOnTheFileMenu) {
    QStringList captions;
    for (QAction* a : form->File1->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"&Save As…", "Save S&napshot…", "&Compare with Snapshot…",
                                     "C&lear Comparison", "Print Se&tup…", "&Print…",
                                     "Print Pre&view", "E&xit"}));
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

    test::WhenShown<PrintPreview> preview([](PrintPreview* p) { p->reject(); });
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
    test::WhenShown<PrintPreview> preview([&](PrintPreview* p) {
        auto* widget = p->findChild<PreviewPages*>();
        ASSERT_NE(widget, nullptr);
        shown = widget->PageCount();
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

TEST_F(PrintTest, StoppingThePreparedPreviewShowsNothingAndLeavesTheWindowUsable) {
    struct Case {
        const char* name;
        int delayMs; // before the progress shows
        std::function<void(QProgressDialog*)> stop;
    };
    const Case cases[] = {
        {"the progress' Cancel", 0, ClickCancel},
        {"Esc in the progress", 0,
         [](QProgressDialog* p) {
             ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
             QTest::keyClick(p->windowHandle(), Qt::Key_Escape);
         }},
        {"Stop on the menu bar", 60'000, [this](QProgressDialog*) { form->Stop1->trigger(); }},
        {"Esc in the window", 60'000,
         [this](QProgressDialog*) { QTest::keyClick(form->windowHandle(), Qt::Key_Escape); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        form->PrintCommand().ProgressDelayMs = k.delayMs;
        bool stopped = false;
        // The first turn of the event loop comes from inside the layout.
        QTimer::singleShot(0, form.get(), [&] {
            stopped = true;
            EXPECT_TRUE(StopOnMenuBar());
            EXPECT_TRUE(form->Stop1->isEnabled());
            EXPECT_FALSE(form->RunReport1->isVisible());
            QProgressDialog* progress = ShownProgress();
            if (k.delayMs == 0) {
                ASSERT_NE(progress, nullptr);
                EXPECT_EQ(progress->labelText(), QStringLiteral("Preparing the pages…"));
                EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
            } else {
                EXPECT_EQ(progress, nullptr) << "shown only after a while";
            }
            k.stop(progress);
        });
        test::WhenShown<PrintPreview> preview([](PrintPreview* p) { p->reject(); });
        test::MessageBoxWatcher box;
        form->PrintPreview1->trigger();
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(preview.Seen());
        EXPECT_FALSE(box.Seen()) << box.Text();
        ExpectUsable();
    }
    // The next preview is laid out in full.
    int pages = 0;
    test::WhenShown<PrintPreview> preview([&](PrintPreview* p) {
        pages = p->Pages->PageCount();
        p->reject();
    });
    form->PrintPreview1->trigger();
    EXPECT_TRUE(preview.Seen());
    EXPECT_GE(pages, 2);
}

TEST_F(PrintTest, StoppingWhilePrintingToAPdfFileLeavesTheOldFile) {
    Grow(20'000);
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    struct Case {
        const char* name;
        std::function<void(QProgressDialog*)> stop;
    };
    const Case cases[] = {
        {"the progress' Cancel", ClickCancel},
        {"Esc in the progress",
         [](QProgressDialog* p) { QTest::keyClick(p->windowHandle(), Qt::Key_Escape); }},
        {"Stop", [this](QProgressDialog*) { form->Stop1->trigger(); }},
    };
    form->PrintCommand().ProgressDelayMs = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::WhenShown<QPrintDialog> dialog(
            [&](QPrintDialog* d) { ChooseFile(d, path, QStringLiteral("&Print")); });
        // The print dialog asks before it lets an existing file be chosen.
        test::MessageBoxWatcher box([](QMessageBox& b) {
            if (QAbstractButton* yes = b.button(QMessageBox::Yes))
                yes->click();
        });
        QString label;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QProgressDialog* progress = ShownProgress();
            if (progress == nullptr || !progress->labelText().startsWith("Printing page"))
                return;
            poll.stop();
            label = progress->labelText();
            k.stop(progress);
        });
        poll.start();
        form->Print1->trigger();
        ASSERT_TRUE(dialog.Seen());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Printing page (\\d+) of (\\d+)…$")).match(label);
        ASSERT_TRUE(m.hasMatch()) << label.toStdString();
        EXPECT_LT(m.captured(1).toInt(), m.captured(2).toInt());
        EXPECT_GT(m.captured(2).toInt(), 100);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("old contents"));
        EXPECT_EQ(Files(), QStringList{QStringLiteral("report.pdf")});
        for (const std::string& text : box.Texts())
            EXPECT_NE(text.find("already exists"), std::string::npos) << text;
        ExpectUsable();
    }
}

TEST_F(PrintTest, ThePreviewOpensAtPageOneAndPagesThroughThePrintedPages) {
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    test::WhenShown<QPrintDialog> dialog(
        [&](QPrintDialog* d) { ChooseFile(d, path, QStringLiteral("&Print")); });
    form->Print1->trigger();
    const int printed = PdfPages(path);
    ASSERT_GE(printed, 3);
    QTemporaryDir images;
    // The preview at 50 dpi against the printed pages at 50 dpi.
    constexpr int kDpi = 50;
    const QImage first = PdfPage(path, 1, kDpi, images.path());
    const QImage last = PdfPage(path, printed, kDpi, images.path());

    bool looked = false;
    test::WhenShown<PrintPreview> preview([&](PrintPreview* p) {
        looked = true;
        p->resize(700, 900);
        PreviewPages* pages = p->Pages;
        EXPECT_EQ(pages->PageCount(), printed);
        EXPECT_EQ(pages->CurrentPage(), 1);
        EXPECT_EQ(p->PageNumber->text(), QStringLiteral("1"));
        EXPECT_EQ(p->PageTotal->text(), QStringLiteral(" / %1 ").arg(printed));
        EXPECT_FALSE(p->PreviousPage->isEnabled());
        EXPECT_TRUE(p->FitPage->isChecked()) << "a page fits the window at first";
        pages->SetZoomFactor(static_cast<double>(kDpi) / pages->logicalDpiX());
        EXPECT_FALSE(p->FitPage->isChecked());
        EXPECT_EQ(p->Zoom->currentText(),
                  QStringLiteral("%1%").arg(qRound(1000.0 * kDpi / pages->logicalDpiX()) / 10.0));

        const QImage shownFirst = ShownPage(pages);
        EXPECT_NEAR(shownFirst.width(), first.width(), 1);
        EXPECT_NEAR(shownFirst.height(), first.height(), 1);
        EXPECT_GT(Alike(shownFirst, first), 0.9);

        p->NextPage->trigger();
        EXPECT_EQ(pages->CurrentPage(), 2);
        EXPECT_EQ(p->PageNumber->text(), QStringLiteral("2"));
        EXPECT_TRUE(p->PreviousPage->isEnabled());

        p->LastPage->trigger();
        EXPECT_EQ(pages->CurrentPage(), printed);
        EXPECT_FALSE(p->NextPage->isEnabled());
        EXPECT_FALSE(p->LastPage->isEnabled());
        // The last page is partly filled: the first printed page is not what it shows.
        const QImage shownLast = ShownPage(pages);
        EXPECT_GT(Alike(shownLast, last), 0.9);
        EXPECT_LT(Alike(shownLast, first), 0.8);

        p->PageNumber->selectAll();
        QTest::keyClicks(p->PageNumber, QStringLiteral("2"));
        QTest::keyClick(p->PageNumber, Qt::Key_Return);
        EXPECT_EQ(pages->CurrentPage(), 2);
        p->FirstPage->trigger();
        EXPECT_EQ(pages->CurrentPage(), 1);
        p->reject();
    });
    form->PrintPreview1->trigger();
    EXPECT_TRUE(looked);
}
