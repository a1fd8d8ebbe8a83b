// File > Save As driven like a user: the save dialog, its questions, the error box, and the
// window while a long save runs.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "app/UKolmaro.h"
#include "export/CsvFile.h"
#include "export/SaveAsCommand.h"
#include "sample/SampleDirectory.h"
#include "support/AsOrdinaryUser.h"
#include "support/FifoReader.h"
#include "support/FileText.h"
#include "support/WorkbookReaders.h"
#include "table/view/TReportGrid.h"

using namespace kolmaro;

namespace {

// Acts on the dialogs and message boxes a command shows, one step per dialog, in order. Each
// step waits until its kind of modal window is up; it is marked done before it acts, since
// acting may open the next one from inside.
class ModalScript : public QObject {
public:
    using Match = std::function<bool(QWidget*)>;
    using Act = std::function<void(QWidget*)>;

    ModalScript& Then(Match match, Act act) {
        steps_.push_back({std::move(match), std::move(act)});
        return *this;
    }
    // On the save dialog: choose a file type (1-3) unless 0, type a name and press Enter.
    ModalScript& SaveAs(int type, const QString& name) {
        return Then(IsFileDialog, [this, type, name](QWidget* w) {
            auto* dialog = static_cast<QFileDialog*>(w);
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            typesSeen.push_back(types->currentText());
            if (type != 0) {
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                for (int i = 1; i < type; ++i)
                    QTest::keyClick(types, Qt::Key_Down);
            }
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }
    ModalScript& Cancel() {
        return Then(IsFileDialog, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    }
    // On a message box: keep its text and press a button.
    ModalScript& Answer(QMessageBox::StandardButton button) {
        return Then([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                    [this, button](QWidget* w) {
                        auto* box = static_cast<QMessageBox*>(w);
                        boxTexts.push_back(box->text().toStdString());
                        box->button(button)->click();
                    });
    }
    void Start() {
        QTimer::singleShot(0, this, [this] { Poll(); });
    }
    bool Finished() const { return next_ == steps_.size(); }

    std::vector<std::string> boxTexts;
    QStringList typesSeen;

private:
    static bool IsFileDialog(QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }

    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (next_ >= steps_.size() && modal == nullptr)
            return;
        QTimer::singleShot(10, this, [this] { Poll(); });
        if (modal == nullptr || !modal->isVisible())
            return;
        if (next_ < steps_.size() && steps_[next_].match(modal)) {
            waited_ = 0;
            const Act act = steps_[next_++].act;
            act(modal);
        } else if (++waited_ > 500) {
            // A window the script does not expect: close it rather than hang the test.
            ADD_FAILURE() << "unexpected " << modal->metaObject()->className() << " at step "
                          << next_;
            waited_ = 0;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    }

    struct Step {
        Match match;
        Act act;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int waited_ = 0;
};

using test::ReadFileText;
using test::WriteFileText;

QStringList Entries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class SaveAsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.SaveDialog->setDirectory(dir.path());
        ReportTable& t = form.StringGrid->Table();
        t.SetRowCount(3);
        t.SetCell(0, 1, "alice");
        t.SetCell(5, 1, "Sales, North");
        t.SetCell(0, 2, "b\xC3\xB6rje");
        t.SetCell(5, 2, "<b>&");
    }
    // Runs File > Save As with the script answering its dialogs.
    void SaveAs(ModalScript& script) {
        script.Start();
        form.SaveAs1->trigger();
        EXPECT_TRUE(script.Finished());
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    std::string Csv() const {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteCsv(form.StringGrid->Table(), buffer);
        return buffer.data().toStdString();
    }

    QTemporaryDir dir;
    SampleDirectory sample = SampleDirectory::BuiltIn();
    TKolmaroForm form{sample, RegionalSettings::UnitedStates(),
                      std::make_shared<MemoryKeyValueStore>()};
};

struct TypeCase {
    const char* name;
    int type;
    const char* typed;
    const char* written;
    const char* begins;
};

class SaveAsType : public SaveAsTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SaveAsType, WritesTheChosenFormatUnderTheCompletedName) {
    const TypeCase& c = GetParam();
    ModalScript script;
    script.SaveAs(c.type, c.typed);
    SaveAs(script);
    EXPECT_TRUE(script.boxTexts.empty()) << script.boxTexts.front();
    EXPECT_EQ(Entries(dir.path()), QStringList{c.written});
    EXPECT_TRUE(ReadFileText(Path(c.written)).starts_with(c.begins))
        << ReadFileText(Path(c.written));
    // An HTML save leaves the completed name in the dialog.
    if (c.type == 1) {
        EXPECT_EQ(form.SaveDialog->selectedFiles().value(0), Path(c.written));
    }
    EXPECT_TRUE(form.SaveAs1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Types, SaveAsType,
    ::testing::Values(
        TypeCase{"HtmlWithoutExtension", 1, "report", "report.html", "<meta charset=\"utf-8\">"},
        TypeCase{"HtmlIsTheFirstType", 0, "report", "report.html", "<meta charset="},
        TypeCase{"HtmlUpperCaseExtension", 1, "REPORT.HTM", "REPORT.HTM.html", "<meta"},
        TypeCase{"HtmExtension", 1, "report.htm", "report.htm", "<meta"},
        TypeCase{"HtmlExtension", 1, "report.html", "report.html", "<meta"},
        TypeCase{"CsvWithoutExtension", 2, "report", "report.csv", "UserID,PWD Age,"},
        TypeCase{"CsvExtension", 2, "report.csv", "report.csv", "UserID,PWD Age,"},
        // A workbook is a zip archive.
        TypeCase{"XlsxWithoutExtension", 3, "book", "book.xlsx", "PK\x03\x04"},
        TypeCase{"XlsxExtension", 3, "book.xlsx", "book.xlsx", "PK\x03\x04"},
        TypeCase{"XlsxOtherExtensionGetsTheTypes", 3, "book.xls", "book.xls.xlsx", "PK\x03\x04"},
        TypeCase{"CsvUpperCaseExtension", 2, "REPORT.CSV", "REPORT.CSV", "UserID,PWD Age,"}),
    [](const auto& test) { return std::string(test.param.name); });

enum class Format { Csv, Xlsx };

struct NextSaveCase {
    const char* name;
    Format format;
    int hidden; // a stored column hidden before the saves, or -1
    std::vector<std::pair<int, const char*>> saves; // the type chosen (0: as offered), the name
    QStringList written;                            // the folder afterwards
    QStringList typesSeen;                          // the type offered at each save
    const char* readBack;                           // the file that must hold the table
};

class SaveAsNextSave : public SaveAsTest, public ::testing::WithParamInterface<NextSaveCase> {
protected:
    // The file holds the table as the window shows it.
    void ExpectHoldsTheTable(Format format, const QString& path) {
        if (format == Format::Csv) {
            EXPECT_EQ(ReadFileText(path), Csv());
            return;
        }
        const test::WorkbookContent content = test::ReadWithOpenpyxl(path.toStdString());
        ASSERT_EQ(content.error, "");
        ASSERT_EQ(content.sheets.size(), 1u);
        EXPECT_EQ(content.sheets[0].name, "Kolmaro");
        const ReportTable& t = form.StringGrid->Table();
        std::vector<std::vector<std::string>> shown;
        for (int r = 0; r < t.RowCount(); ++r) {
            shown.emplace_back();
            for (int d = 0; d < t.ColCount(); ++d)
                shown.back().push_back(t.Cell(t.StoredColumnOf(d), r));
        }
        EXPECT_EQ(test::Trimmed(content.sheets[0].rows), test::Trimmed(shown));
        EXPECT_EQ(shown[0].size(), 17u);
    }
};

TEST_P(SaveAsNextSave, TheDialogKeepsTypeAndDefaultExtensionAndTheFileHoldsTheTable) {
    const NextSaveCase& c = GetParam();
    if (c.hidden >= 0)
        form.StringGrid->Table().ConcealColumn(c.hidden);
    QStringList typesSeen;
    for (const auto& [type, name] : c.saves) {
        ModalScript script;
        script.SaveAs(type, name);
        SaveAs(script);
        EXPECT_TRUE(script.boxTexts.empty()) << script.boxTexts.front();
        typesSeen += script.typesSeen;
    }
    EXPECT_EQ(Entries(dir.path()), c.written);
    EXPECT_EQ(typesSeen, c.typesSeen);
    ExpectHoldsTheTable(c.format, Path(c.readBack));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveAsNextSave,
                         ::testing::Values(
                             // The type chosen decides the extension, whatever the save before was.
                             NextSaveCase{"Csv",
                                          Format::Csv,
                                          -1,
                                          {{2, "first"}, {0, "second"}, {1, "third"}},
                                          {"first.csv", "second.csv", "third.html"},
                                          {"HTML (*.html)", "CSV (*.csv)", "CSV (*.csv)"},
                                          "second.csv"},
                             // Spreadsheets read the workbook as the window shows the table.
                             NextSaveCase{"Xlsx",
                                          Format::Xlsx,
                                          1,
                                          {{3, "first"}, {3, "second"}},
                                          {"first.xlsx", "second.xlsx"},
                                          {"HTML (*.html)", "XLSX (*.xlsx)"},
                                          "second.xlsx"},
                             NextSaveCase{"HtmlAfterCsv",
                                          Format::Csv,
                                          -1,
                                          {{2, "staff2"}, {1, "staff3"}},
                                          {"staff2.csv", "staff3.html"},
                                          {"HTML (*.html)", "CSV (*.csv)"},
                                          "staff2.csv"},
                             NextSaveCase{"CsvAfterXlsx",
                                          Format::Csv,
                                          -1,
                                          {{3, "staff6"}, {2, "staff7"}},
                                          {"staff6.xlsx", "staff7.csv"},
                                          {"HTML (*.html)", "XLSX (*.xlsx)"},
                                          "staff7.csv"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Another type's file of the same name is no question: the workbook goes under its own name.
TEST_F(SaveAsTest, AWorkbookNameIsNotAskedAboutAsTheCsvFileOfTheSameName) {
    ModalScript first;
    first.SaveAs(2, "staff4");
    SaveAs(first);
    ModalScript script;
    script.SaveAs(3, "staff4");
    SaveAs(script);
    EXPECT_TRUE(script.boxTexts.empty()) << script.boxTexts.front();
    EXPECT_EQ(Entries(dir.path()), (QStringList{"staff4.csv", "staff4.xlsx"}));
    EXPECT_EQ(ReadFileText(Path("staff4.csv")), Csv());
    EXPECT_TRUE(ReadFileText(Path("staff4.xlsx")).starts_with("PK\x03\x04"));
}

TEST_F(SaveAsTest, CancelWritesNothing) {
    ModalScript script;
    script.Cancel();
    SaveAs(script);
    EXPECT_EQ(Entries(dir.path()), QStringList{});
    EXPECT_TRUE(script.boxTexts.empty());
}

struct OverwriteCase {
    const char* name;
    const char* before; // a save made first, with CSV, to set the default extension; or empty
    int type;
    const char* typed;
    const char* existing; // the file there before
    QMessageBox::StandardButton answer;
};

class SaveAsOverwrite : public SaveAsTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(SaveAsOverwrite, AsksAboutTheNameThatIsWritten) {
    const OverwriteCase& c = GetParam();
    if (*c.before) {
        ModalScript first;
        first.SaveAs(2, c.before);
        SaveAs(first);
    }
    WriteFileText(Path(c.existing), "the old report");
    ModalScript script;
    script.SaveAs(c.type, c.typed).Answer(c.answer);
    // No returns to the dialog, which is then cancelled.
    if (c.answer == QMessageBox::No)
        script.Cancel();
    SaveAs(script);
    ASSERT_EQ(script.boxTexts.size(), 1u);
    EXPECT_EQ(script.boxTexts[0],
              std::string(c.existing) + " already exists.\nDo you want to replace it?");
    const std::string now = ReadFileText(Path(c.existing));
    if (c.answer == QMessageBox::No)
        EXPECT_EQ(now, "the old report");
    else
        EXPECT_NE(now, "the old report");
}

INSTANTIATE_TEST_SUITE_P(
    Questions, SaveAsOverwrite,
    ::testing::Values(OverwriteCase{"HtmlCompletedNameKept", "", 1, "report", "report.html",
                                    QMessageBox::No},
                      OverwriteCase{"HtmlCompletedNameReplaced", "", 1, "report", "report.html",
                                    QMessageBox::Yes},
                      OverwriteCase{"HtmlTypedNameReplacedAfterOneQuestion", "", 1, "report.html",
                                    "report.html", QMessageBox::Yes},
                      OverwriteCase{"CsvDefaultExtensionKept", "x", 2, "accounts", "accounts.csv",
                                    QMessageBox::No},
                      OverwriteCase{"CsvDefaultExtensionReplaced", "x", 2, "accounts",
                                    "accounts.csv", QMessageBox::Yes}),
    [](const auto& test) { return std::string(test.param.name); });

struct UnwritableCase {
    const char* name;
    int type;
    const char* file; // the name typed, of a file already in the folder
    const char* old;  // that file's text
};

class SaveAsUnwritable : public SaveAsTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(SaveAsUnwritable, AFolderThatCannotBeWrittenGivesTheErrorBoxAndKeepsTheOldFile) {
    const UnwritableCase& c = GetParam();
    const QString folder = Path("locked");
    const QString file = folder + "/" + c.file;
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFileText(file, c.old);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(folder,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    form.SaveDialog->setDirectory(folder);
    ModalScript script;
    script.SaveAs(c.type, c.file).Answer(QMessageBox::Yes).Answer(QMessageBox::Ok);
    // Root writes into any folder; the save runs with an ordinary user's file permissions.
    {
        const test::AsOrdinaryUser asUser;
        SaveAs(script);
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(script.boxTexts.size(), 2u);
    // The workbook's message gives the reason.
    const std::string reason = std::string(c.name) == "Xlsx" ? ": Permission denied" : "";
    EXPECT_EQ(script.boxTexts[1], "Cannot create file " + file.toStdString() + reason + ".");
    EXPECT_EQ(ReadFileText(file), c.old);
    EXPECT_EQ(Entries(folder), QStringList{c.file});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveAsUnwritable,
                         ::testing::Values(UnwritableCase{"Csv", 2, "report.csv", "the old report"},
                                           UnwritableCase{"Xlsx", 3, "book.xlsx",
                                                          "the old workbook"}),
                         [](const auto& test) { return std::string(test.param.name); });

enum class Special { Fifo, Device, Socket };

struct SpecialCase {
    const char* name;
    int type;
    const char* file;
    Special kind;
};

class SaveAsSpecial : public SaveAsTest, public ::testing::WithParamInterface<SpecialCase> {};

// A FIFO or a device is written in place with the bytes a file gets and stays what it is; a
// name that can take no report gives the error box and is left alone.
TEST_P(SaveAsSpecial, IsWrittenInPlaceOrRefusedAndStaysWhatItIs) {
    const SpecialCase& c = GetParam();
    const QString target = Path(c.file);
    const QByteArray name = target.toLocal8Bit();
    std::string fileBytes;
    if (c.kind != Special::Socket) {
        ModalScript first;
        first.SaveAs(c.type, QStringLiteral("regular.") + QFileInfo(target).suffix());
        SaveAs(first);
        fileBytes = ReadFileText(Path(QStringLiteral("regular.") + QFileInfo(target).suffix()));
        ASSERT_FALSE(fileBytes.empty());
    }
    int socketHandle = -1;
    std::optional<test::FifoReader> reader;
    switch (c.kind) {
    case Special::Fifo:
        reader.emplace(name.toStdString());
        break;
    case Special::Device:
        if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "making a device needs root";
        break;
    case Special::Socket: {
        socketHandle = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, name.constData(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(socketHandle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        break;
    }
    }
    ModalScript script;
    script.SaveAs(c.type, c.file).Answer(QMessageBox::Yes);
    if (c.kind == Special::Socket)
        script.Answer(QMessageBox::Ok);
    SaveAs(script);
    const std::string received = reader ? reader->Bytes() : std::string();
    if (socketHandle >= 0)
        close(socketHandle);

    struct stat st {};
    ASSERT_EQ(lstat(name.constData(), &st), 0);
    switch (c.kind) {
    case Special::Fifo:
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(received, fileBytes);
        break;
    case Special::Device:
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
        break;
    case Special::Socket:
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        ASSERT_EQ(script.boxTexts.size(), 2u);
        EXPECT_EQ(script.boxTexts[1], "Cannot create file " + target.toStdString() +
                                          ": not a file or a stream that can be written.");
        break;
    }
    EXPECT_EQ(script.boxTexts.size(), c.kind == Special::Socket ? 2u : 1u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.SaveAs1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveAsSpecial,
    ::testing::Values(SpecialCase{"CsvIntoAFifo", 2, "pipe.csv", Special::Fifo},
                      SpecialCase{"HtmlIntoAFifo", 1, "pipe.html", Special::Fifo},
                      SpecialCase{"CsvOntoADevice", 2, "null.csv", Special::Device},
                      SpecialCase{"CsvOntoASocket", 2, "socket.csv", Special::Socket}),
    [](const auto& test) { return std::string(test.param.name); });

// A table big enough that its CSV save lets window messages run many times.
void FillLongTable(ReportTable& t) {
    const int rows = 20000;
    t.SetRowCount(rows + 1);
    const std::string filler(80, 'x');
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 18; ++c)
            t.SetCell(c, r, std::to_string(rows - r) + "," + filler);
}

TEST_F(SaveAsTest, CommandsAreRefusedWhileALongCsvSaveRuns) {
    ReportTable& t = form.StringGrid->Table();
    FillLongTable(t);
    const std::string before = Csv();
    ModalScript script;
    script.SaveAs(2, "long.csv");
    // The refusals below show error boxes in the middle of the save.
    for (int i = 0; i < 2; ++i)
        script.Answer(QMessageBox::Ok);
    bool looked = false;
    std::function<void()> look = [&] {
        if (!form.Report().IsRunning()) {
            if (!script.Finished() || !looked)
                QTimer::singleShot(1, look);
            return;
        }
        if (looked)
            return;
        looked = true;
        EXPECT_FALSE(form.RunReport1->isEnabled());
        EXPECT_FALSE(form.SaveAs1->isEnabled());
        EXPECT_FALSE(form.View1->menuAction()->isEnabled());
        EXPECT_FALSE(form.Search1->menuAction()->isEnabled());
        EXPECT_FALSE(form.StringGrid->horizontalHeader()->sectionsMovable());
        // A click on a title does not sort.
        QHeaderView* header = form.StringGrid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, 5));
        // Commands that get through are refused.
        form.RunReport1Click();
        form.HideItems[0]->trigger();
        form.FindNext1->trigger();
        EXPECT_FALSE(t.IsColumnConcealed(1));
    };
    QTimer::singleShot(1, look);
    SaveAs(script);
    EXPECT_TRUE(looked) << "the save ended before it could be watched";
    EXPECT_EQ(script.boxTexts,
              std::vector<std::string>(2, "Please wait until the report has been saved."));
    EXPECT_EQ(ReadFileText(Path("long.csv")), before);
    EXPECT_EQ(Csv(), before) << "the table changed during the save";
    EXPECT_TRUE(form.RunReport1->isEnabled());
    EXPECT_TRUE(form.SaveAs1->isEnabled());
    EXPECT_TRUE(form.StringGrid->horizontalHeader()->sectionsMovable());
}

TEST_F(SaveAsTest, ExitDuringASaveLeavesTheOldFileAndEnds) {
    FillLongTable(form.StringGrid->Table());
    WriteFileText(Path("long.csv"), "the old report");
    ModalScript script;
    script.SaveAs(2, "long.csv").Answer(QMessageBox::Yes);
    std::function<void()> exitOnceSaving = [&] {
        if (form.Report().IsRunning())
            form.Exit1->trigger();
        else
            QTimer::singleShot(1, exitOnceSaving);
    };
    QTimer::singleShot(1, exitOnceSaving);
    SaveAs(script);
    EXPECT_FALSE(form.Report().IsRunning());
    EXPECT_EQ(ReadFileText(Path("long.csv")), "the old report");
    EXPECT_EQ(Entries(dir.path()), QStringList{"long.csv"});
}

} // namespace
