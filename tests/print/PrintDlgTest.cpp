// The Print Settings dialog driven like a user, read back from the file it wrote.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "print/UPrintDlg.h"
#include "support/FileText.h"
#include "support/MessageBoxWatcher.h"
#include "table/view/GridPainting.h"

using namespace kolmaro;

namespace {

class PrintDlgTest : public ::testing::Test {
public:
    // A dialog over the settings file holding `section` as its [PrintSettings]; none when null.
    void Create(const char* section) {
        if (section) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            test::WriteFileText(path, std::string("[PrintSettings]\r\n") + section);
        }
        parent = std::make_unique<QWidget>();
        // The window's font, which differs from the application's own here.
        parent->setFont(ReportGridFont());
        dlg = new TPrintDlg(parent.get(), settings, path.toStdString());
    }
    void Show() {
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        dlg->activateWindow();
        QApplication::setActiveWindow(dlg);
    }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
    std::string File() const { return test::ReadFileText(path); }
    // The value of one key in the written file, as its line shows it.
    std::string Key(const std::string& key) const {
        const std::string text = File();
        const std::size_t at = text.find("\r\n" + key + "=");
        if (at == std::string::npos)
            return "<none>";
        const std::size_t start = at + key.size() + 3;
        return text.substr(start, text.find("\r\n", start) - start);
    }
    // The names of the ticked check boxes and the selected radio buttons, in the dialog's order.
    static std::string Ticked(const TPrintDlg& d, bool withRadioButtons = true) {
        std::string out;
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                 d.PrintDate, d.PrintPageNumbers, d.FitToPage, d.AutoSize, d.PrintTime,
                 d.PrintCentered, d.LScape, d.PrintBorders, d.Horiz, d.Vert, d.All})
            if (b->isChecked() && (withRadioButtons || !qobject_cast<QRadioButton*>(b)))
                out += (out.empty() ? "" : " ") + b->objectName().toStdString();
        return out;
    }
    std::string Ticked() const { return Ticked(*dlg); }

    QTemporaryDir dir;
    QString path = dir.path() + "/Kolmaro/Kolmaro.ini";
    TPrintsettings settings = TPrintsettings::FormResource();
    std::unique_ptr<QWidget> parent;
    TPrintDlg* dlg = nullptr;
};

TEST_F(PrintDlgTest, LaidOutAsDesigned) {
    Create(nullptr);
    Show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Print Settings"));
    EXPECT_EQ(dlg->size(), QSize(410, 256));
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dlg->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(dlg->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(dlg->isModal());
    ASSERT_NE(parent->font(), QApplication::font());
    EXPECT_EQ(dlg->font(), parent->font());
    EXPECT_EQ(dlg->PrintDate->font(), parent->font());
    const QPoint centre = dlg->screen()->availableGeometry().center();
    EXPECT_LE((dlg->frameGeometry().center() - centre).manhattanLength(), 1);

    struct Control {
        QWidget* widget;
        const char* caption;
        QRect bounds;
    };
    const Control controls[] = {
        {dlg->Bevel1, "", {8, 8, 393, 185}},
        {dlg->Label1, "Title", {24, 16, 20, 13}},
        {dlg->Title, "", {24, 32, 361, 65}},
        {dlg->PrintDate, "Print date", {24, 105, 73, 17}},
        {dlg->PrintPageNumbers, "Print page numbers", {104, 105, 113, 17}},
        {dlg->FitToPage, "Fit to page", {232, 105, 97, 17}},
        {dlg->AutoSize, "Auto size", {320, 105, 73, 17}},
        {dlg->PrintTime, "Print time", {24, 132, 73, 17}},
        {dlg->PrintCentered, "Print centered", {104, 132, 97, 17}},
        {dlg->LScape, "Landscape", {232, 132, 73, 17}},
        {dlg->PrintBorders, "Print borders", {24, 168, 97, 17}},
        {dlg->Horiz, "Horz.", {120, 168, 46, 17}},
        {dlg->Vert, "Vert.", {176, 168, 45, 17}},
        {dlg->All, "All", {224, 168, 41, 17}},
        {dlg->OKBtn, "OK", {127, 212, 75, 25}},
        {dlg->CancelBtn, "Cancel", {223, 212, 75, 25}},
    };
    for (const Control& c : controls) {
        EXPECT_EQ(c.widget->parentWidget(), dlg) << c.caption;
        // A check box or radio button may be wider than designed, where its caption needs it.
        const bool button =
            qobject_cast<QAbstractButton*>(c.widget) && !qobject_cast<QPushButton*>(c.widget);
        if (button) {
            EXPECT_EQ(c.widget->geometry().topLeft(), c.bounds.topLeft()) << c.caption;
            EXPECT_EQ(c.widget->height(), c.bounds.height()) << c.caption;
            EXPECT_GE(c.widget->width(), c.bounds.width()) << c.caption;
        } else {
            EXPECT_EQ(c.widget->geometry(), c.bounds) << c.caption;
        }
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget))
            caption = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c.widget))
            caption = l->text();
        EXPECT_EQ(caption, QString::fromLatin1(c.caption));
        // Every caption is drawn whole within its designed bounds.
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget);
            b && !qobject_cast<QPushButton*>(b)) {
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
            const QRect text = b->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, b);
            EXPECT_GE(text.right() + 1 - text.left(), b->fontMetrics().horizontalAdvance(b->text()))
                << c.caption << " contents " << text.left() << ".." << text.right();
        }
    }
    // Nothing overlaps its neighbour on the right (the design's own "Fit to page" reaches under
    // "Auto size", with its caption well clear of it).
    for (const auto& [left, right] : std::initializer_list<std::pair<QWidget*, QWidget*>>{
             {dlg->PrintDate, dlg->PrintPageNumbers},
             {dlg->PrintPageNumbers, dlg->FitToPage},
             {dlg->PrintTime, dlg->PrintCentered},
             {dlg->PrintCentered, dlg->LScape},
             {dlg->PrintBorders, dlg->Horiz},
             {dlg->Horiz, dlg->Vert},
             {dlg->Vert, dlg->All}})
        EXPECT_LE(left->geometry().right(), right->geometry().left())
            << left->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{dlg->AutoSize, dlg->LScape, dlg->All})
        EXPECT_LE(w->geometry().right(), dlg->Bevel1->geometry().right())
            << w->objectName().toStdString();
    EXPECT_TRUE(dlg->OKBtn->isDefault());
    EXPECT_FALSE(dlg->CancelBtn->isDefault());
}

// Tab walks the designed order; the three radio buttons are one stop, at the selected one, and
// no stop while none is selected.
TEST_F(PrintDlgTest, TabOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, ""},
        {"Borders=3\r\n", "Vert"},
        {"Borders=4\r\n", "Horiz"},
        {"Borders=1\r\n", "All"},
    };
    for (const auto& [section, radio] : cases) {
        Create(section);
        Show();
        dlg->OKBtn->setFocus();
        std::string walk = "OKBtn";
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walk += " " + QApplication::focusWidget()->objectName().toStdString();
        }
        std::string expected = "OKBtn CancelBtn PrintDate PrintTime PrintBorders FitToPage "
                               "PrintPageNumbers PrintCentered AutoSize LScape Title";
        if (*radio)
            expected += std::string(" ") + radio;
        expected += " OKBtn CancelBtn";
        EXPECT_EQ(walk.substr(0, expected.size()), expected) << (section ? section : "no file");
        dlg->hide();
    }
}

struct FillCase {
    const char* name;
    const char* section; // null: no settings file
    const char* ticked;
    const char* title;
};

class PrintDlgFill : public PrintDlgTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(PrintDlgFill, ControlsShowTheFile) {
    const FillCase& c = GetParam();
    Create(c.section);
    EXPECT_EQ(Ticked(), c.ticked);
    EXPECT_EQ(dlg->Title->toPlainText().toStdString(), c.title);
}

const FillCase kFillCases[] = {
    {"FirstRun", nullptr, "AutoSize PrintCentered", ""},
    {"EveryBoxTicked",
     "Date=2\r\nTime=1\r\nPageNr=6\r\nFitToPage=3\r\nNoAutoSize=N\r\nCentered=Y\r\n"
     "Orientation=1\r\nBorders=3\r\nTitleLines=\"Weekly\\r\\nSales\\r\\n\"\r\n",
     "PrintDate PrintPageNumbers FitToPage AutoSize PrintTime PrintCentered LScape PrintBorders "
     "Vert",
     "Weekly\nSales\n"},
    {"NoBoxTicked", "NoAutoSize=Y\r\nCentered=N\r\nBorders=0\r\n", "", ""},
    {"OtherPositionsLeaveBoxesClear", "Date=3\r\nTime=2\r\nPageNr=5\r\nFitToPage=2\r\n",
     "AutoSize PrintCentered", ""},
    {"DoubleBordersSelectNoButton", "Borders=2\r\n", "AutoSize PrintCentered PrintBorders", ""},
    {"HorizontalBorders", "Borders=4\r\n", "AutoSize PrintCentered PrintBorders Horiz", ""},
    {"SingleBorders", "Borders=1\r\n", "AutoSize PrintCentered PrintBorders All", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintDlgFill, ::testing::ValuesIn(kFillCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct OkCase {
    const char* name;
    const char* section;
    std::function<void(PrintDlgTest&, TPrintDlg&)> act;
    std::vector<std::pair<std::string, std::string>> keys; // expected values in the file
};

class PrintDlgOk : public PrintDlgTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(PrintDlgOk, WritesTheFile) {
    const OkCase& c = GetParam();
    Create(c.section);
    Show();
    c.act(*this, *dlg);
    Click(dlg->OKBtn);
    EXPECT_FALSE(dlg->isVisible());
    for (const auto& [key, value] : c.keys)
        EXPECT_EQ(Key(key), value) << key;
    // What the file says is what the settings in memory hold, and what the dialog shows.
    TPrintsettings reread = settings;
    RestorePrintOptions(reread, path.toStdString(), kPrintSettingsSection);
    EXPECT_EQ(reread, settings);
    // (A kind of border stays selected while no borders print.)
    const auto shown = [](const TPrintDlg& d) { return Ticked(d, d.PrintBorders->isChecked()); };
    TPrintsettings next = TPrintsettings::FormResource();
    const TPrintDlg nextRun(parent.get(), next, path.toStdString());
    EXPECT_EQ(shown(nextRun), shown(*dlg));
}

void Untouched(PrintDlgTest&, TPrintDlg&) {}

const OkCase kOkCases[] = {
    {"FirstRunUntouched",
     nullptr,
     Untouched,
     {{"Centered", "Y"},
      {"NoAutoSize", "N"},
      {"Borders", "0"},
      {"Date", "0"},
      {"LeftSize", "100"},
      {"FontName", "Arial"},
      {"FontSize", "10"},
      {"FontColor", "0"},
      {"PagePrefix", ""},
      {"TitleLines", ""}}},
    {"EveryBoxChanged",
     nullptr,
     [](PrintDlgTest& t, TPrintDlg& d) {
         QTest::keyClicks(d.Title, "Weekly report");
         QTest::keyClick(d.Title, Qt::Key_Return);
         QTest::keyClicks(d.Title, "Domain \"SALES\", all");
         for (QWidget* w :
              std::initializer_list<QWidget*>{d.PrintDate, d.PrintTime, d.PrintPageNumbers,
                                              d.FitToPage, d.LScape, d.AutoSize, d.PrintCentered})
             t.Click(w);
     },
     {{"Date", "2"},
      {"Time", "1"},
      {"PageNr", "6"},
      {"FitToPage", "3"},
      {"Orientation", "1"},
      {"NoAutoSize", "Y"},
      {"Centered", "N"},
      {"Borders", "0"},
      {"Title", "3"},
      {"TitleLines", "\"Weekly report\\r\\nDomain \\\"SALES\\\", all\\r\\n\""}}},
    {"BordersTickedWithNoButtonAreAllLines",
     nullptr,
     [](PrintDlgTest& t, TPrintDlg& d) { t.Click(d.PrintBorders); },
     {{"Borders", "1"}}},
    {"DoubleBordersKept", "Borders=2\r\n", Untouched, {{"Borders", "2"}}},
    {"DateTopCentreBecomesNone", "Date=3\r\n", Untouched, {{"Date", "0"}}},
    {"VerticalChosen",
     "Borders=1\r\n",
     [](PrintDlgTest& t, TPrintDlg& d) { t.Click(d.Vert); },
     {{"Borders", "3"}}},
    {"HorizontalChosen",
     "Borders=2\r\n",
     [](PrintDlgTest& t, TPrintDlg& d) { t.Click(d.Horiz); },
     {{"Borders", "4"}}},
    {"AllChosen",
     "Borders=3\r\n",
     [](PrintDlgTest& t, TPrintDlg& d) { t.Click(d.All); },
     {{"Borders", "1"}}},
    {"BordersClearedWhateverIsSelected",
     "Borders=4\r\n",
     [](PrintDlgTest& t, TPrintDlg& d) { t.Click(d.PrintBorders); },
     {{"Borders", "0"}}},
    {"WhatTheDialogDoesNotShowIsKept",
     "LeftSize=55\r\nFontName=Courier New\r\nFontStyle=3\r\nTitle=4\r\nTitleText=Weekly, all\r\n"
     "PagePrefix=\"Page \"\r\nBorderStyle=2\r\nExtra=kept, too\r\n",
     [](PrintDlgTest& t, TPrintDlg& d) { t.Click(d.PrintDate); },
     {{"LeftSize", "55"},
      {"FontName", "Courier New"},
      {"FontStyle", "3"},
      {"Title", "4"},
      {"TitleText", "Weekly, all"},
      {"PagePrefix", "\"Page \""},
      {"BorderStyle", "2"},
      {"Extra", "kept, too"},
      {"Date", "2"}}},
    {"TitleLinesReplacedByTheMemo",
     "TitleLines=\"One\\r\\nTwo\\r\\n\"\r\n",
     [](PrintDlgTest&, TPrintDlg& d) {
         d.Title->selectAll();
         QTest::keyClicks(d.Title, "Three");
     },
     {{"TitleLines", "\"Three\\r\\n\""}}},
    {"TitleLinesUntouchedComeBackWhole",
     "TitleLines=\"One\\r\\n\\r\\n  Three\\r\\n\\r\\n\"\r\n",
     Untouched,
     {{"TitleLines", "\"One\\r\\n\\r\\n  Three\\r\\n\\r\\n\""}}},
    {"TitleLinesTypedPrintAtTheTopCentre",
     nullptr,
     [](PrintDlgTest&, TPrintDlg& d) { QTest::keyClicks(d.Title, "Weekly"); },
     {{"Title", "3"}, {"TitleLines", "\"Weekly\\r\\n\""}}},
    {"TitleLinesKeepThePlaceTheFileGives",
     "Title=5\r\n",
     [](PrintDlgTest&, TPrintDlg& d) { QTest::keyClicks(d.Title, "Weekly"); },
     {{"Title", "5"}}},
    {"BlankTitleLinesGiveTheTitleNoPlace",
     nullptr,
     [](PrintDlgTest&, TPrintDlg& d) {
         QTest::keyClicks(d.Title, "  ");
         QTest::keyClick(d.Title, Qt::Key_Return);
     },
     {{"Title", "0"}, {"TitleLines", "\"  \\r\\n\""}}},
    {"TitleLineTypedAfterTheFilledOnes",
     "TitleLines=\"One\\r\\n\"\r\n",
     [](PrintDlgTest&, TPrintDlg& d) {
         d.Title->moveCursor(QTextCursor::End);
         QTest::keyClicks(d.Title, "Two");
     },
     {{"TitleLines", "\"One\\r\\nTwo\\r\\n\""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintDlgOk, ::testing::ValuesIn(kOkCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(PrintDlgTest, CancelKeepsTheControlsAndChangesNothing) {
    Create(nullptr);
    Show();
    Click(dlg->PrintDate);
    Click(dlg->PrintBorders);
    QTest::keyClicks(dlg->Title, "Kept");
    Click(dlg->CancelBtn);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(File(), "<missing>");
    EXPECT_EQ(settings, TPrintsettings::ReadDefaults());

    // Shown again it is not refilled; Escape is Cancel as well.
    Show();
    EXPECT_EQ(Ticked(), "PrintDate AutoSize PrintCentered PrintBorders");
    EXPECT_EQ(dlg->Title->toPlainText(), QStringLiteral("Kept"));
    QTest::keyClick(dlg->PrintTime, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(File(), "<missing>");

    // The next OK applies what the user left.
    Show();
    Click(dlg->OKBtn);
    EXPECT_EQ(Key("Date"), "2");
    EXPECT_EQ(Key("TitleLines"), "\"Kept\\r\\n\"");
    EXPECT_EQ(settings.TitleLines, std::vector<std::string>{"Kept"});
}

TEST_F(PrintDlgTest, OpensOnOkSoEnterAppliesIt) {
    Create(nullptr);
    Show();
    EXPECT_EQ(QApplication::focusWidget(), dlg->OKBtn);
    Click(dlg->PrintTime);
    // Enter on any control but the memo is the default button.
    QTest::keyClick(dlg->PrintTime, Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(Key("Time"), "1");
}

TEST_F(PrintDlgTest, FailedWriteShowsTheErrorAndStaysOpen) {
    test::WriteFileText(dir.path() + "/plain", "a regular file");
    path = dir.path() + "/plain/Kolmaro.ini";
    Create(nullptr);
    Show();
    Click(dlg->PrintDate);
    bool dialogVisibleMeanwhile = false;
    test::MessageBoxWatcher box([&](QMessageBox&) { dialogVisibleMeanwhile = dlg->isVisible(); });
    Click(dlg->OKBtn);
    EXPECT_EQ(box.Text(), "Unable to write to " + path.toStdString());
    EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    EXPECT_TRUE(dialogVisibleMeanwhile);
    EXPECT_TRUE(dlg->isVisible());
    // The settings already hold what the dialog showed.
    EXPECT_EQ(settings.Date, ppTopRight);
}

// Reading the file shows no box of its own: the window tells what went wrong, once it is up.
TEST_F(PrintDlgTest, AnUnreadableFileIsLeftToTheWindowToTell) {
    QDir().mkpath(path);
    test::MessageBoxWatcher box;
    Create(nullptr);
    QTest::qWait(50);
    EXPECT_FALSE(box.Seen()) << box.Text();
    EXPECT_EQ(dlg->SettingsFileProblem(), "Cannot read the settings file " + path.toStdString() +
                                              ": it is a folder; the print settings are the "
                                              "defaults");
    EXPECT_EQ(settings, TPrintsettings::ReadDefaults());
    EXPECT_EQ(Ticked(), "AutoSize PrintCentered");

    QDir().rmdir(path);
    Create("LeftSize=55\r\n");
    EXPECT_EQ(dlg->SettingsFileProblem(), "");
    EXPECT_EQ(settings.LeftSize, 55);
}

} // namespace
