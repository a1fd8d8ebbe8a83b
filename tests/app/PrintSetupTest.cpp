// The Print Settings dialog as the main window creates and shows it.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "app/UAbout.h"
#include "app/UKolmaro.h"
#include "sample/SampleDirectory.h"
#include "print/UPrintDlg.h"

using namespace kolmaro;

namespace {

std::string ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

void WriteAll(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Points $XDG_CONFIG_HOME at `dir` for one test.
class ConfigHome {
public:
    explicit ConfigHome(const QString& dir)
        : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), old_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", dir.toLocal8Bit());
    }
    ~ConfigHome() {
        if (had_)
            qputenv("XDG_CONFIG_HOME", old_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    bool had_;
    QByteArray old_;
};

// Answers the next message box and keeps what it showed.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(QWidget* dialog) : dialog_(dialog) {
        QTimer::singleShot(0, [this] { Poll(); });
    }
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool dialogShownMeanwhile = false;

private:
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                title = box->windowTitle().toStdString();
                text = box->text().toStdString();
                icon = box->icon();
                dialogShownMeanwhile = dialog_->isVisible();
                box->accept();
                return;
            }
        }
        if (++polls_ < 200)
            QTimer::singleShot(10, [this] { Poll(); });
    }
    QWidget* dialog_;
    int polls_ = 0;
};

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
    ConfigHome config(home.path());
    QDir().mkpath(home.path() + "/Kolmaro");
    WriteAll(file, "[PrintSettings]\r\nDate=2\r\nBorders=4\r\nLeftSize=150\r\n"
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
    const std::string text = ReadAll(file);
    EXPECT_NE(text.find("\r\nTime=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nBorders=4\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nLeftSize=150\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Other]\r\nKeep=1\r\n"), std::string::npos) << text;
}

TEST_F(PrintSetupTest, UnwritableFileShowsTheErrorBoxAndTheDialogStays) {
    // The configuration directory is a regular file, so nothing can be written under it.
    const QString plain = home.path() + "/plain";
    WriteAll(plain, "not a directory");
    ConfigHome config(plain);
    const auto form = Start();
    EXPECT_EQ(form->PrintSettings, TPrintsettings::ReadDefaults());
    form->PrintSetup1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->PrintDlg));
    Click(form->PrintDlg->PrintDate);
    MessageBoxWatcher box(form->PrintDlg);
    Click(form->PrintDlg->OKBtn);
    EXPECT_EQ(box.title, "Domain Kolmaro");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.text, "Unable to write to " + plain.toStdString() + "/Kolmaro/Kolmaro.ini.");
    EXPECT_TRUE(box.dialogShownMeanwhile);
    EXPECT_TRUE(form->PrintDlg->isVisible());
    EXPECT_EQ(form->PrintSettings.Date, ppTopRight);
    EXPECT_EQ(ReadAll(plain), "not a directory");
}

} // namespace
