#pragma once
#include <QComboBox>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/QtReportHost.h"
#include "directory/DirectoryAccess.h"
#include "directory/EveryControllerDirectory.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "print/PrintCommand.h"
#include "print/TPrintsettings.h"
#include "settings/KeyValueStore.h"
#include "widgets/TFormResizer.h"
#include "widgets/TMRUComboBox.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace kolmaro {

class TReportGrid;
class TAboutBox;
class TPrintDlg;
class SaveAsCommand;
class SnapshotCommands;

// An editable combo box that tells its owner just before its list opens, so the owner can fill
// it on demand.
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// A spin edit without bounds; its value is its text read as a whole number, or 0.
int SpinEditValue(const QString& text);

// The main window: the report table on top, the query controls below it, the status line at the
// bottom and the menu bar. Owns the directory state, the report run and the column titles.
class TKolmaroForm : public QMainWindow {
    Q_OBJECT
public:
    // `history` keeps the domain box's history; empty means the current user's store.
    TKolmaroForm(NetApi& directory, RegionalSettings regional,
                 std::shared_ptr<KeyValueStore> history = {}, QWidget* parent = nullptr);
    ~TKolmaroForm() override;

    // Controls, by the names the program has always used for them.
    QWidget* Panel1 = nullptr;
    TReportGrid* StringGrid = nullptr;
    QGroupBox* QueryTypeBox = nullptr;
    QRadioButton* QueryServer = nullptr;
    QRadioButton* QueryDomain = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* LabelQueryType = nullptr;
    QLabel* Label1 = nullptr;
    TMRUComboBox* Domainbox = nullptr;
    DropDownComboBox* GroupList = nullptr;
    QGroupBox* MoreOptions = nullptr;
    QRadioButton* LockedOnly = nullptr;
    QRadioButton* DisabledOnly = nullptr;
    QRadioButton* BadPasswordsOnly = nullptr;
    QRadioButton* PasswordAge = nullptr;
    QSpinBox* MinPasswordAge = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* None = nullptr;
    QSpinBox* PasswordAttempts = nullptr;
    QLabel* StaticText1 = nullptr;
    QLineEdit* Statusbar1 = nullptr;

    QMenu* File1 = nullptr;
    QAction* SaveAs1 = nullptr;
    // Offered while a finished report is on screen and nothing runs.
    QAction* SaveSnapshot1 = nullptr;
    QAction* CompareSnapshot1 = nullptr;
    QAction* ClearComparison1 = nullptr; // offered while the grid shows a comparison
    QAction* PrintSetup1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* PrintPreview1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Options1 = nullptr;
    QAction* GetGlobalGroups = nullptr;
    QAction* GetLocalGroups = nullptr;
    QAction* IncludeNested = nullptr; // checked: the run lists the members of nested groups too
    // Checkable and kept between sessions; offered in domain mode only.
    QAction* AskEveryController = nullptr;
    QMenu* View1 = nullptr;
    std::vector<QAction*> HideItems; // PWDAge1 … LocalGroups1, each with its stored column as data
    QMenu* Search1 = nullptr;
    QAction* FindFirst1 = nullptr;
    QAction* FindNext1 = nullptr;
    QAction* RunReport1 = nullptr;
    // Takes Run Report's place on the menu bar while a run or a directory call is under way; Esc
    // is its key.
    QAction* Stop1 = nullptr;
    QAction* About1 = nullptr;

    TAboutBox* AboutBox = nullptr;
    // The report's print settings, changed by the Print Settings dialog and read by printing.
    TPrintsettings PrintSettings = TPrintsettings::FormResource();
    TPrintDlg* PrintDlg = nullptr;
    // File > Print and its preview, with the printer last chosen; the clock the pages' date and
    // time come from (the system's when empty).
    kolmaro::PrintCommand& PrintCommand() { return *print_; }
    std::function<DateTimeValue()> PrintClock;
    TFormResizer* FMResize = nullptr;
    QFileDialog* SaveDialog = nullptr;
    SnapshotCommands& Snapshots() { return *snapshots_; }

    // Module state of the window's unit.
    DirectoryAccess& Directory() { return directory_; }
    // The thread the window's directory calls run on.
    DirectoryThread& Calls() { return *calls_; }
    UserReport& Report() { return *report_; }
    const std::vector<std::string>& ColumnTitles() const { return columnTitles_; }
    const std::vector<std::string>& GroupNames() const { return groupNames_; }

    // Handlers, one per event.
    void FormCreate();
    void FormResize();
    void QueryDomainClick();
    void QueryServerClick();
    void DomainBoxChange();
    void GroupListDropDown();
    // The target of the next run from the domain box: QueryTarget, and in domain mode its
    // controller (DCName).
    void TakeTargetFromDomainBox();
    // The target into the domain box's history.
    void RememberTarget();
    void GetGlobalGroupsClick();
    void GetLocalGroupsClick();
    void PWDAge1Click(QAction* item);
    void RunReport1Click();
    void SaveAs1Click();
    void SaveSnapshot1Click();
    void CompareSnapshot1Click();
    void ClearComparison1Click();
    void Stop1Click();
    void Exit1Click();
    void About1Click();
    void PrintSetup1Click();
    void Print1Click();
    void PrintPreview1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Controls;

    void BuildControls(std::shared_ptr<KeyValueStore> history);
    void BuildMenus();
    void SetTabOrder();
    // Disables the commands that would disturb a run while it lets window messages through.
    void ShowBusy(bool busy);
    // The snapshot items for what is on screen; none while busy.
    void EnableSnapshotItems(bool busy);
    // While one lives, the window waits for the directory: Stop is offered, and the commands that
    // would start other calls or touch the table wait. The program ends when the last one goes
    // if Exit was chosen meanwhile.
    class BusyScope;
    void EnterBusy(bool fillingGroupList);
    void LeaveBusy(bool fillingGroupList);
    // Laying out or printing pages lets window messages through as a run does: while what this
    // returns lives, Stop (and Esc) ends it, and the commands that would touch the table wait.
    std::shared_ptr<void> HoldForPrinting(const std::string& refusal);
    // Runs a handler with the standard error box for whatever it throws.
    template <class F> void Guarded(F&& handler);
    PrintEnvironment PrintEnv() const;

    NetApi& api_;
    QtCursorControl cursor_;
    EveryControllerDirectory every_; // between the thread and the directory
    std::unique_ptr<DirectoryThread> calls_;
    DirectoryAccess directory_;
    RegionalSettings regional_;
    std::unique_ptr<UserReport> report_;
    std::unique_ptr<Controls> controls_;
    std::unique_ptr<QtReportHost> host_;
    std::unique_ptr<SaveAsCommand> saveAs_;
    std::unique_ptr<SnapshotCommands> snapshots_;
    std::unique_ptr<kolmaro::PrintCommand> print_;
    std::vector<std::string> columnTitles_;
    std::vector<std::string> groupNames_;
    std::shared_ptr<KeyValueStore> store_; // the current user's settings
    bool exitAfterRun_ = false;
    int busy_ = 0;
    // Where the keyboard focus was before a run disabled the group list, and where that moved it.
    QPointer<QWidget> focusBeforeRun_, focusDuringRun_;
    bool placed_ = false;
};

} // namespace kolmaro
