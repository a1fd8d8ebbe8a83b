// The Print Settings dialog as the main window creates and shows it.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/UAbout.h"
#include "app/UKolmaro.h"
#include "print/UPrintDlg.h"
#include "sample/SampleDirectory.h"
#include "support/ConfigHome.h"
#include "support/FileText.h"
#include "support/MessageBoxWatcher.h"

using namespace kolmaro;
using kolmaro::test::Windows;

namespace {

class PrintSetupTest : public ::testing::Test {
protected:
    std::unique_ptr<TKolmaroForm> Start() {
        auto form = std::make_unique<TKolmaroForm>(sample, RegionalSettings::UnitedStates(),
                                                   std::make_shared<MemoryKeyValueStore>());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }

    QTemporaryDir home;
    QString file = home.path() + "/Kolmaro/Kolmaro.ini";
    SampleDirectory sample = SampleDirectory::BuiltIn();
};

TEST_F(PrintSetupTest, CreatedAtStartFromTheFileAndShownWithoutWaiting) {
    test::ConfigHome config(home.path());
    QDir().mkpath(home.path() + "/Kolmaro");
    test::WriteFileText(file, "[PrintSettings]\r\nDate=2\r\nBorders=4\r\nLeftSize=150\r\n"
                              "TitleLines=\"Weekly\\r\\n\"\r\n[Other]\r\nKeep=1\r\n");
    const auto form = Start();
    ASSERT_NE(form->PrintDlg, nullptr);
    // The third form: after the main window and the About box, hidden, filled already.
    const QObjectList children = form->children();
    EXPECT_LT(children.indexOf(form->AboutBox), children.indexOf(form->PrintDlg));
    EXPECT_FALSE(form->PrintDlg->isVisible());
    EXPECT_EQ(form->PrintSettings.Date, ppTopRight);
    EXPECT_EQ(form->PrintSettings.LeftSize, 150);
    EXPECT_EQ(form->PrintSettings.TitleLines, std::vector<std::string>{"Weekly"});
    EXPECT_TRUE(form->PrintDlg->PrintDate->isChecked());
    EXPECT_TRUE(form->PrintDlg->Horiz->isChecked());
    EXPECT_EQ(form->PrintDlg->font(), form->font());

    ASSERT_TRUE(form->PrintSetup1->isEnabled());
    form->PrintSetup1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->PrintDlg));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form->isEnabled());

    Click(form->PrintDlg->PrintTime);
    Click(form->PrintDlg->OKBtn);
    EXPECT_FALSE(form->PrintDlg->isVisible());
    EXPECT_EQ(form->PrintSettings.Time, ppTopLeft);
    const std::string text = test::ReadFileText(file);
    EXPECT_NE(text.find("\r\nTime=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nBorders=4\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nLeftSize=150\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Other]\r\nKeep=1\r\n"), std::string::npos) << text;
}

TEST_F(PrintSetupTest, UnwritableFileShowsTheErrorBoxAndTheDialogStays) {
    // The configuration directory is a regular file, so nothing can be written under it.
    const QString plain = home.path() + "/plain";
    test::WriteFileText(plain, "not a directory");
    test::ConfigHome config(plain);
    const auto form = Start();
    EXPECT_EQ(form->PrintSettings, TPrintsettings::ReadDefaults());
    form->PrintSetup1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->PrintDlg));
    Click(form->PrintDlg->PrintDate);
    bool dialogShownMeanwhile = false;
    test::MessageBoxWatcher box(
        [&](QMessageBox&) { dialogShownMeanwhile = form->PrintDlg->isVisible(); });
    Click(form->PrintDlg->OKBtn);
    EXPECT_EQ(box.Title(), "Domain Kolmaro");
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    EXPECT_EQ(box.Text(), "Unable to write to " + plain.toStdString() + "/Kolmaro/Kolmaro.ini.");
    EXPECT_TRUE(dialogShownMeanwhile);
    EXPECT_TRUE(form->PrintDlg->isVisible());
    EXPECT_EQ(form->PrintSettings.Date, ppTopRight);
    EXPECT_EQ(test::ReadFileText(plain), "not a directory");
}

// A settings file that is there but cannot be read is told in the error box once the window is
// up, and only then; the program goes on with the defaults.
TEST_F(PrintSetupTest, AnUnreadableFileIsToldOnceAtTheStart) {
    test::ConfigHome config(home.path());
    ASSERT_TRUE(QDir().mkpath(file));
    test::MessageBoxWatcher box(Windows::Every);
    const auto form = Start();
    for (int i = 0; i < 100 && !box.Seen(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(box.Texts(),
              std::vector<std::string>{"Cannot read the settings file " + file.toStdString() +
                                       ": it is a folder; the print settings are "
                                       "the defaults."});
    EXPECT_EQ(box.Title(), "Domain Kolmaro");
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    EXPECT_EQ(form->PrintSettings, TPrintsettings::ReadDefaults());

    form->hide();
    form->show();
    form->PrintSetup1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->PrintDlg));
    QTest::qWait(100);
    EXPECT_EQ(box.Texts().size(), 1u);
}

} // namespace
