#include "app/UKolmaro.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include <climits>
#include <stdexcept>

#include "app/ErrorBox.h"
#include "app/SnapshotCommands.h"
#include "app/UAbout.h"
#include "directory/ENTException.h"
#include "export/ReportSnapshot.h"
#include "export/SaveAsCommand.h"
#include "print/UPrintDlg.h"
#include "table/ReportColumns.h"
#include "table/view/DialogTitle.h"
#include "table/view/FindCommands.h"
#include "table/view/TReportGrid.h"

namespace kolmaro {

void DropDownComboBox::showPopup() {
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

int SpinEditValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// What a run reads, taken from the window's controls at each use.
class TKolmaroForm::Controls final : public ReportControls {
public:
    explicit Controls(TKolmaroForm& form) : f_(form) {}
    bool DomainMode() const override { return f_.QueryDomain->isChecked(); }
    std::string GroupName() const override { return f_.GroupList->currentText().toStdString(); }
    ReportFilter Filter() const override {
        if (f_.LockedOnly->isChecked())
            return ReportFilter::LockedOnly;
        if (f_.DisabledOnly->isChecked())
            return ReportFilter::DisabledOnly;
        if (f_.BadPasswordsOnly->isChecked())
            return ReportFilter::BadPasswordsOnly;
        if (f_.PasswordAge->isChecked())
            return ReportFilter::PasswordAge;
        return ReportFilter::None;
    }
    int PasswordAttempts() const override { return SpinEditValue(f_.PasswordAttempts->text()); }
    int MinPasswordAge() const override { return SpinEditValue(f_.MinPasswordAge->text()); }
    bool GetGlobalGroups() const override { return f_.GetGlobalGroups->isChecked(); }
    bool GetLocalGroups() const override { return f_.GetLocalGroups->isChecked(); }
    bool IncludeNested() const override { return f_.IncludeNested->isChecked(); }
    bool AskEveryController() const override { return f_.AskEveryController->isChecked(); }

private:
    TKolmaroForm& f_;
};

namespace {

// The designed size of the window, frame included.
constexpr int kOuterWidth = 672;
constexpr int kOuterHeight = 583;

constexpr const char* kSettingsKey = "Software\\Kolmaro";
constexpr const char* kIncludeNestedValue = "IncludeNestedGroups";

bool ReadIncludeNested(const KeyValueStore& store) {
    try {
        return store.ReadString(kSettingsKey, kIncludeNestedValue).value_or("0") == "1";
    } catch (const EKeyValueStoreError&) {
        return false; // the domain box tells of an unreadable store
    }
}

// Throws EKeyValueStoreError when the store cannot be written; the item keeps its state.
void WriteIncludeNested(KeyValueStore& store, bool on) {
    store.WriteString(kSettingsKey, kIncludeNestedValue, on ? "1" : "0");
}

template <class W> W* Place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel* PlaceLabel(QLabel* label, int left, int top) {
    label->adjustSize();
    label->move(left, top);
    return label;
}

// A filter's number box: typing into it or stepping it chooses its filter, since the number
// means nothing otherwise.
class FilterNumberBox final : public QSpinBox {
public:
    FilterNumberBox(QWidget* parent, QRadioButton* filter) : QSpinBox(parent), filter_(filter) {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { filter_->setChecked(true); });
    }
    void stepBy(int steps) override {
        QSpinBox::stepBy(steps);
        filter_->setChecked(true);
    }

private:
    QRadioButton* filter_;
};

QSpinBox* SpinEdit(QWidget* parent, QRadioButton* filter) {
    auto* spin = new FilterNumberBox(parent, filter);
    spin->setRange(INT_MIN, INT_MAX);
    spin->setSingleStep(1);
    spin->setValue(0);
    return spin;
}

// Without a group the directory would only answer that the group name could not be found.
void AskForGroup(QWidget* parent) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(kApplicationTitle),
                    QStringLiteral("Please choose a group to report on."), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    MakeRoomForTitle(box);
    box.exec();
}

// The controller of `domain`; where none is found, the message names the domain and where its
// controller can be named.
std::string ControllerOf(DirectoryAccess& directory, const std::string& domain) {
    try {
        return directory.GetDCName(domain);
    } catch (const ENTException& e) {
        if (e.ErrorCode != net_status::DCNotFound)
            throw;
        throw std::runtime_error(std::string(e.what()) + "\nName the controller of " + domain +
                                 " in the [Controllers] section of the settings file "
                                 "~/.config/Kolmaro/Kolmaro.ini, as the line \"" +
                                 domain + " = HOST\" (its name or address).");
    }
}

// The status line after a save of `rows` users to `path`.
std::string SavedStatus(int rows, const std::string& path) {
    return "Saved " + std::to_string(rows) + (rows == 1 ? " user" : " users") + " to " + path;
}

} // namespace

template <class F> void TKolmaroForm::Guarded(F&& handler) {
    RunHandler(this, std::forward<F>(handler));
}

TKolmaroForm::TKolmaroForm(NetApi& directory, RegionalSettings regional,
                           std::shared_ptr<KeyValueStore> history, QWidget* parent)
    : QMainWindow(parent), api_(directory), every_(directory),
      calls_(std::make_unique<DirectoryThread>(every_)), directory_(*calls_, cursor_),
      regional_(std::move(regional)), store_(history ? std::move(history) : CurrentUserStore()) {
    setObjectName("KolmaroForm");
    setWindowTitle(QString::fromStdString(kApplicationTitle));
    BuildControls(store_);
    BuildMenus();
    SetTabOrder();
    // The designed outer size; the frame is taken off once the window system tells it.
    resize(kOuterWidth, kOuterHeight);
    report_ = std::make_unique<UserReport>(directory_, StringGrid->Table(), cursor_, regional_);
    report_->AskEveryControllerThrough(&every_);
    controls_ = std::make_unique<Controls>(*this);
    host_ = std::make_unique<QtReportHost>(this, Statusbar1);
    AboutBox = new TAboutBox(this);
    // The third form: it reads the print settings file into the settings once, now.
    PrintDlg = new TPrintDlg(this, PrintSettings);
    PrintDlg->SetCommandRunner(
        [this](const std::function<void()>& command) { RunHandler(PrintDlg, command); });
    saveAs_ = std::make_unique<SaveAsCommand>(this);
    snapshots_ =
        std::make_unique<SnapshotCommands>(this, *StringGrid, *report_, *host_, Statusbar1);
    print_ = std::make_unique<kolmaro::PrintCommand>(this);
    print_->SetBusy([this](const std::string& refusal) { return HoldForPrinting(refusal); },
                    [this] { return report_->StopRequested(); });
    SaveDialog = saveAs_->SaveDialog;
    FMResize = new TFormResizer(this);
    FMResize->SetEnforceMinSize(true);
    StringGrid->SetRegionalSettings(regional_);
    // Header clicks sort, except while a run is filling the table.
    StringGrid->SetSortAllowed([this] { return !report_->IsRunning(); });
    // The grid runs the window's resize handler, then stretches its last column.
    StringGrid->SetOwnerResizeHandler([this] { FormResize(); });
    FormCreate();
    // The window's layout is loaded: the domain box reads its history now.
    Guarded([this] { Domainbox->Loaded(); });
}

TKolmaroForm::~TKolmaroForm() = default;

class TKolmaroForm::BusyScope {
public:
    BusyScope(TKolmaroForm& form, bool fillingGroupList) : form_(form), filling_(fillingGroupList) {
        form_.EnterBusy(filling_);
    }
    ~BusyScope() { form_.LeaveBusy(filling_); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TKolmaroForm& form_;
    bool filling_;
};

std::shared_ptr<void> TKolmaroForm::HoldForPrinting(const std::string& refusal) {
    struct Hold {
        Hold(TKolmaroForm& form, const std::string& refusal)
            : report(form.report_->HoldBusy(refusal)), busy(form, false) {}
        UserReport::BusyHold report;
        BusyScope busy;
    };
    return std::make_shared<Hold>(*this, refusal);
}

void TKolmaroForm::EnterBusy(bool fillingGroupList) {
    if (busy_++ == 0) {
        ShowBusy(true);
        menuBar()->insertAction(RunReport1, Stop1);
        RunReport1->setVisible(false);
        Stop1->setEnabled(true);
    }
    // The list's query reads the box and the query type; what it writes back must not meet
    // the user's typing halfway.
    if (fillingGroupList) {
        Domainbox->setEnabled(false);
        QueryTypeBox->setEnabled(false);
    }
}

void TKolmaroForm::LeaveBusy(bool fillingGroupList) {
    if (fillingGroupList) {
        Domainbox->setEnabled(true);
        QueryTypeBox->setEnabled(true);
    }
    if (--busy_ == 0) {
        Stop1->setEnabled(false);
        menuBar()->removeAction(Stop1);
        RunReport1->setVisible(true);
        ShowBusy(false);
        if (exitAfterRun_)
            QApplication::quit();
    }
}

void TKolmaroForm::BuildControls(std::shared_ptr<KeyValueStore> history) {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    Panel1 = Place(new QWidget(client), 8, 0, 649, 505);
    Panel1->setObjectName("Panel1");
    StringGrid = Place(new TReportGrid(Panel1), 15, 13, 618, 304);
    StringGrid->setObjectName("StringGrid");

    // Clear of the Target box beside it, so that the two frames do not meet when scaled.
    QueryTypeBox = Place(new QGroupBox(QStringLiteral("Query Type"), Panel1), 16, 328, 185, 81);
    QueryServer = Place(new QRadioButton(QStringLiteral("Query Server (Local SAM)"), QueryTypeBox),
                        17, 49, 160, 17);
    QueryDomain =
        Place(new QRadioButton(QStringLiteral("Query Domain"), QueryTypeBox), 17, 25, 137, 17);
    QueryDomain->setChecked(true);

    GroupBox1 = Place(new QGroupBox(QStringLiteral("Target"), Panel1), 205, 328, 427, 81);
    LabelQueryType =
        PlaceLabel(new QLabel(QStringLiteral("Enter the Domain to Query ->"), GroupBox1), 8, 20);
    Label1 = PlaceLabel(new QLabel(QStringLiteral("Select Group to Query ->"), GroupBox1), 8, 52);
    Domainbox = Place(new TMRUComboBox(GroupBox1, std::move(history)), 150, 16, 257, 21);
    Domainbox->setObjectName("Domainbox");
    Domainbox->SetMruPath(QStringLiteral("Software\\Kolmaro"));
    Domainbox->SetMruSection(QStringLiteral("MRU"));
    Domainbox->SetMruID(QStringLiteral("Domain"));
    Domainbox->SetRemoveItemCaption(QStringLiteral("&Remove item from history list"));
    Domainbox->SetCommandRunner([this](const std::function<void()>& command) { Guarded(command); });
    GroupList = Place(new DropDownComboBox(Panel1), 355, 376, 257, 21);
    GroupList->setEditable(true);
    GroupList->setInsertPolicy(QComboBox::NoInsert);

    MoreOptions = Place(new QGroupBox(QStringLiteral("Filter Options"), Panel1), 16, 416, 617, 73);
    LockedOnly = Place(new QRadioButton(QStringLiteral("Show locked out users only"), MoreOptions),
                       8, 24, 161, 17);
    DisabledOnly = Place(new QRadioButton(QStringLiteral("Show disabled users only"), MoreOptions),
                         8, 48, 153, 17);
    BadPasswordsOnly =
        Place(new QRadioButton(QStringLiteral("Show only users with more than "), MoreOptions), 184,
              24, 169, 17);
    PasswordAge =
        Place(new QRadioButton(QStringLiteral("Show only users with a password older than "),
                               MoreOptions),
              184, 48, 233, 17);
    MinPasswordAge = Place(SpinEdit(MoreOptions, PasswordAge), 416, 45, 41, 22);
    Label2 = PlaceLabel(new QLabel(QStringLiteral("days"), MoreOptions), 464, 50);
    None = Place(new QRadioButton(QStringLiteral("None"), MoreOptions), 528, 24, 57, 17);
    None->setChecked(true);
    PasswordAttempts = Place(SpinEdit(Panel1, BadPasswordsOnly), 384, 434, 41, 22);
    StaticText1 = Place(new QLabel(QStringLiteral("Bad passwords"), Panel1), 431, 437, 76, 17);
    // Drawn over the filter box, as designed.
    GroupList->raise();
    PasswordAttempts->raise();
    StaticText1->raise();

    Statusbar1 = Place(new QLineEdit(QStringLiteral("Ready"), client), 8, 512, 649, 21);
    Statusbar1->setReadOnly(true);
    Statusbar1->setFrame(false);
    Statusbar1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Statusbar1->setBackgroundRole(QPalette::Window);
    Statusbar1->setAutoFillBackground(true);
    QPalette statusPalette = Statusbar1->palette();
    statusPalette.setColor(QPalette::Base, statusPalette.color(QPalette::Window));
    Statusbar1->setPalette(statusPalette);

    connect(QueryDomain, &QRadioButton::clicked, this,
            [this] { Guarded([this] { QueryDomainClick(); }); });
    connect(QueryServer, &QRadioButton::clicked, this,
            [this] { Guarded([this] { QueryServerClick(); }); });
    connect(Domainbox, &TMRUComboBox::OnChange, this,
            [this] { Guarded([this] { DomainBoxChange(); }); });
    GroupList->OnDropDown = [this] { Guarded([this] { GroupListDropDown(); }); };
}

void TKolmaroForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");

    File1 = bar->addMenu(QStringLiteral("&File"));
    // "…" marks the items that ask for more before they act.
    SaveAs1 = File1->addAction(QStringLiteral("&Save As…"));
    SaveAs1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveSnapshot1 = File1->addAction(QStringLiteral("Save S&napshot…"));
    CompareSnapshot1 = File1->addAction(QStringLiteral("&Compare with Snapshot…"));
    ClearComparison1 = File1->addAction(QStringLiteral("C&lear Comparison"));
    for (QAction* item : {SaveSnapshot1, CompareSnapshot1, ClearComparison1})
        item->setEnabled(false);
    PrintSetup1 = File1->addAction(QStringLiteral("Print Se&tup…"));
    Print1 = File1->addAction(QStringLiteral("&Print…"));
    Print1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    PrintPreview1 = File1->addAction(QStringLiteral("Print Pre&view"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(Print1, &QAction::triggered, this, [this] { Guarded([this] { Print1Click(); }); });
    connect(PrintPreview1, &QAction::triggered, this,
            [this] { Guarded([this] { PrintPreview1Click(); }); });
    connect(PrintSetup1, &QAction::triggered, this,
            [this] { Guarded([this] { PrintSetup1Click(); }); });
    connect(SaveAs1, &QAction::triggered, this, [this] { Guarded([this] { SaveAs1Click(); }); });
    connect(SaveSnapshot1, &QAction::triggered, this,
            [this] { Guarded([this] { SaveSnapshot1Click(); }); });
    connect(CompareSnapshot1, &QAction::triggered, this,
            [this] { Guarded([this] { CompareSnapshot1Click(); }); });
    connect(ClearComparison1, &QAction::triggered, this,
            [this] { Guarded([this] { ClearComparison1Click(); }); });
    connect(Exit1, &QAction::triggered, this, [this] { Guarded([this] { Exit1Click(); }); });

    Options1 = bar->addMenu(QStringLiteral("&Options"));
    GetGlobalGroups = Options1->addAction(QStringLiteral("Get &Global Groups"));
    GetLocalGroups = Options1->addAction(QStringLiteral("Get &Local Groups"));
    // Two independent switches, off at start and not kept between sessions: a check box each,
    // which shows the state a run reads whether it is on or off.
    for (QAction* item : {GetGlobalGroups, GetLocalGroups})
        item->setCheckable(true);
    connect(GetGlobalGroups, &QAction::triggered, this,
            [this] { Guarded([this] { GetGlobalGroupsClick(); }); });
    connect(GetLocalGroups, &QAction::triggered, this,
            [this] { Guarded([this] { GetLocalGroupsClick(); }); });
    // Kept between sessions: whoever audits nested groups audits them every time.
    IncludeNested = Options1->addAction(QStringLiteral("Include &nested groups"));
    IncludeNested->setObjectName("IncludeNested1");
    IncludeNested->setCheckable(true);
    IncludeNested->setChecked(ReadIncludeNested(*store_));
    connect(IncludeNested, &QAction::toggled, this,
            [this](bool on) { Guarded([this, on] { WriteIncludeNested(*store_, on); }); });
    AskEveryController = Options1->addAction(QStringLiteral("Ask &every controller"));
    AskEveryController->setObjectName("AskEveryController");
    AskEveryController->setCheckable(true);
    AskEveryController->setChecked(ReadAskEveryController(store_.get()));
    AskEveryController->setEnabled(QueryDomain->isChecked());
    connect(QueryDomain, &QRadioButton::toggled, AskEveryController, &QAction::setEnabled);
    connect(AskEveryController, &QAction::toggled, this, [this](bool on) {
        Guarded([this, on] { WriteAskEveryController(store_.get(), on); });
    });

    View1 = bar->addMenu(QStringLiteral("&Hide"));
    for (const HideableColumn& h : kHideableColumns) {
        QAction* item = View1->addAction(QString::fromLatin1(h.menuCaption));
        item->setObjectName(QString::fromLatin1(h.menuName));
        item->setCheckable(true);
        item->setData(h.column);
        connect(item, &QAction::triggered, this,
                [this, item] { Guarded([this, item] { PWDAge1Click(item); }); });
        HideItems.push_back(item);
    }

    Search1 = bar->addMenu(QStringLiteral("&Search"));
    FindFirst1 = Search1->addAction(QStringLiteral("&Find First…"));
    FindFirst1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    FindNext1 = Search1->addAction(QStringLiteral("Find Ne&xt"));
    FindNext1->setShortcut(QKeySequence(Qt::Key_F3));
    connect(FindFirst1, &QAction::triggered, this, [this] {
        Guarded([this] {
            report_->RefuseWhileRunning();
            FindFirst1Click(*StringGrid, this);
        });
    });
    connect(FindNext1, &QAction::triggered, this, [this] {
        Guarded([this] {
            report_->RefuseWhileRunning();
            FindNext1Click(*StringGrid, this);
        });
    });

    RunReport1 = bar->addAction(QStringLiteral("&Run Report"));
    connect(RunReport1, &QAction::triggered, this,
            [this] { Guarded([this] { RunReport1Click(); }); });
    Stop1 = new QAction(QStringLiteral("&Stop"), this);
    Stop1->setObjectName("Stop1");
    Stop1->setShortcut(QKeySequence(Qt::Key_Escape));
    Stop1->setShortcutContext(Qt::WindowShortcut);
    Stop1->setEnabled(false);
    addAction(Stop1); // its key works while it is off the menu bar too
    connect(Stop1, &QAction::triggered, this, [this] { Guarded([this] { Stop1Click(); }); });
    About1 = bar->addAction(QStringLiteral("&About"));
    connect(About1, &QAction::triggered, this, [this] { Guarded([this] { About1Click(); }); });
}

void TKolmaroForm::SetTabOrder() {
    const std::vector<QWidget*> order = {
        StringGrid, QueryServer,      QueryDomain,      Domainbox,   GroupList,
        LockedOnly, DisabledOnly,     BadPasswordsOnly, PasswordAge, MinPasswordAge,
        None,       PasswordAttempts, Statusbar1};
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // A group of radio buttons is one tab stop, its checked button, so Tab and Space do not
    // change the choice by landing on another one; the arrow keys move within the group.
    for (QRadioButton* b : {QueryServer, QueryDomain, LockedOnly, DisabledOnly, BadPasswordsOnly,
                            PasswordAge, None}) {
        const auto follow = [b](bool checked) {
            b->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        };
        follow(b->isChecked());
        connect(b, &QRadioButton::toggled, b, follow);
    }
}

void TKolmaroForm::FormCreate() {
    columnTitles_ = ReportColumnTitles();
    directory_.GroupListFilled = false;
    FMResize->RecordLayout();
    // "Bad passwords" is static text, not a label: it scales like the other controls.
    for (const auto& record : FMResize->Records())
        if (record->Control() == StaticText1)
            record->Resize.width = true;
}

void TKolmaroForm::FormResize() {
    FMResize->ApplyResize();
}

void TKolmaroForm::QueryDomainClick() {
    LabelQueryType->setText(QStringLiteral("Enter the Domain to Query ->"));
}

void TKolmaroForm::QueryServerClick() {
    LabelQueryType->setText(QStringLiteral("Enter the Server to Query ->"));
}

void TKolmaroForm::DomainBoxChange() {
    directory_.GroupListFilled = false;
}

void TKolmaroForm::GroupListDropDown() {
    report_->RefuseWhileRunning();
    if (busy_ > 0)
        return;
    cursor_.SetHourglass();
    if (!directory_.GroupListFilled) {
        BusyScope busy(*this, true);
        GroupList->clear();
        GroupList->setEditText(QString());
        TakeTargetFromDomainBox();
        groupNames_ =
            QueryDomain->isChecked() ? directory_.EnumGlobalGroups() : directory_.EnumLocalGroups();
        for (const std::string& name : groupNames_)
            GroupList->addItem(QString::fromStdString(name));
        // The first item added becomes current; the text stays empty until the user picks one.
        GroupList->setCurrentIndex(-1);
        GroupList->setEditText(QString());
        directory_.GroupListFilled = true;
        RememberTarget();
    }
    cursor_.SetArrow();
}

void TKolmaroForm::TakeTargetFromDomainBox() {
    directory_.QueryTarget = Domainbox->currentText().toStdString();
    if (QueryDomain->isChecked())
        directory_.DCName = ControllerOf(directory_, directory_.QueryTarget);
}

void TKolmaroForm::RememberTarget() {
    Domainbox->RecordCurrentText();
    Domainbox->WriteHistory();
    Domainbox->SetText(QString::fromStdString(directory_.QueryTarget));
}

void TKolmaroForm::GetGlobalGroupsClick() {}

void TKolmaroForm::GetLocalGroupsClick() {}

void TKolmaroForm::PWDAge1Click(QAction* item) {
    report_->RefuseWhileRunning();
    const int column = item->data().toInt();
    ReportTable& table = StringGrid->Table();
    if (table.IsColumnConcealed(column))
        table.RevealColumn(column);
    else
        table.ConcealColumn(column);
    item->setChecked(table.IsColumnConcealed(column));
}

void TKolmaroForm::RunReport1Click() {
    // The command is disabled during a run; a click queued before that must not start another.
    if (report_->IsRunning() || busy_ > 0)
        return;
    if (GroupList->currentText().trimmed().isEmpty()) {
        AskForGroup(this);
        return;
    }
    // A group typed without opening the list: the domain box has not been looked up yet, and
    // the run would ask whatever target the list was last read from.
    if (!directory_.GroupListFilled) {
        cursor_.SetHourglass();
        TakeTargetFromDomainBox();
        cursor_.SetArrow();
        RememberTarget();
    }
    BusyScope busy(*this, false);
    const ShowPendingOnExit showFinalTexts(*host_);
    // A new report is read from its first column, wherever the last one was scrolled to.
    StringGrid->horizontalScrollBar()->setValue(0);
    snapshots_->ReportStarted();
    // Its snapshot tells what the run was asked as it began.
    SnapshotHeader header = PlannedSnapshotHeader(*controls_, directory_.QueryTarget);
    report_->Run(*controls_, *host_);
    if (report_->StopRequested())
        return; // a report cut short is no snapshot of the group
    FinishSnapshotHeader(header, directory_.DCName, report_->LastControllersAsked());
    host_->ShowPending();
    snapshots_->ReportFinished(std::move(header));
}

void TKolmaroForm::SaveSnapshot1Click() {
    snapshots_->Save();
}

void TKolmaroForm::CompareSnapshot1Click() {
    snapshots_->Compare();
    EnableSnapshotItems(false);
}

void TKolmaroForm::ClearComparison1Click() {
    snapshots_->Clear();
    EnableSnapshotItems(false);
}

void TKolmaroForm::SaveAs1Click() {
    report_->RefuseWhileRunning();
    const std::optional<SaveTarget> target = saveAs_->Ask();
    if (!target)
        return;
    // The CSV writer lets window messages run; the table must not change under it.
    ShowBusy(true);
    struct AfterSave {
        TKolmaroForm* form;
        ~AfterSave() {
            form->ShowBusy(false);
            if (form->exitAfterRun_)
                QApplication::quit();
        }
    } afterSave{this};
    const auto busy = report_->HoldBusy("Please wait until the report has been saved.");
    cursor_.SetHourglass();
    // Closing the window stops the save, which then leaves the old file as it was.
    const ReportTable& table = StringGrid->Table();
    const bool written = saveAs_->Write(*target, table, [this](int, int) {
        host_->ProcessEvents();
        return !report_->StopRequested();
    });
    cursor_.SetArrow();
    if (written) {
        host_->SetStatusText(
            SavedStatus(table.RowCount() - table.FixedRows(), target->fileName.toStdString()));
        host_->ShowPending();
    }
}

void TKolmaroForm::Stop1Click() {
    if (busy_ == 0)
        return;
    // A run ends after the row it writes; a call that waits for its server is abandoned now.
    report_->RequestStop();
    calls_->StopCalls();
}

void TKolmaroForm::ShowBusy(bool busy) {
    for (QAction* command : {RunReport1, SaveAs1, View1->menuAction(), Search1->menuAction()})
        command->setEnabled(!busy);
    EnableSnapshotItems(busy);
    if (busy)
        focusBeforeRun_ = focusWidget();
    GroupList->setEnabled(!busy);
    // Dragging a column or row moves cells, which a run or a save is reading.
    StringGrid->horizontalHeader()->setSectionsMovable(!busy);
    StringGrid->verticalHeader()->setSectionsMovable(!busy);
    // The keyboard stays with the window, so that Esc reaches Stop.
    if (busy &&
        (QApplication::focusWidget() == nullptr || !QApplication::focusWidget()->isEnabled()))
        StringGrid->setFocus(Qt::OtherFocusReason);
    if (busy) {
        focusDuringRun_ = focusWidget();
    } else if (focusBeforeRun_ && focusBeforeRun_ != focusDuringRun_ &&
               focusWidget() == focusDuringRun_) {
        // Disabling the group list passed its focus on; unless the user has moved it since, it
        // goes back, so typing after a run goes where it went before.
        focusBeforeRun_->setFocus(Qt::OtherFocusReason);
    }
}

void TKolmaroForm::EnableSnapshotItems(bool busy) {
    SaveSnapshot1->setEnabled(!busy && snapshots_->HasReport());
    CompareSnapshot1->setEnabled(!busy && snapshots_->HasReport());
    ClearComparison1->setEnabled(!busy && snapshots_->Comparing());
}

PrintEnvironment TKolmaroForm::PrintEnv() const {
    PrintEnvironment env = PrintEnvironment::System();
    if (PrintClock)
        env.clock = PrintClock;
    env.regional = regional_;
    env.screenDpiX = StringGrid->logicalDpiX();
    return env;
}

void TKolmaroForm::Print1Click() {
    report_->RefuseWhileRunning();
    print_->Print(StringGrid->Table(), PrintSettings, PrintEnv());
}

void TKolmaroForm::PrintPreview1Click() {
    report_->RefuseWhileRunning();
    print_->Preview(StringGrid->Table(), PrintSettings, PrintEnv());
}

void TKolmaroForm::PrintSetup1Click() {
    PrintDlg->show();
    PrintDlg->raise();
    PrintDlg->activateWindow();
}

void TKolmaroForm::Exit1Click() {
    close();
}

void TKolmaroForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(kOuterWidth / 2, kOuterHeight / 2));
    // The print settings were read as the window was made; what went wrong is told once it is
    // up, over it.
    if (!PrintDlg->SettingsFileProblem().empty())
        QTimer::singleShot(0, this,
                           [this] { ShowErrorBox(this, PrintDlg->SettingsFileProblem()); });
}

void TKolmaroForm::keyPressEvent(QKeyEvent* event) {
    // Esc reaches Stop also when no control has the keyboard, which its shortcut needs.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && busy_ > 0) {
        Guarded([this] { Stop1Click(); });
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TKolmaroForm::closeEvent(QCloseEvent* event) {
    if (busy_ > 0 || report_->IsRunning()) {
        // The calls are abandoned and a run or a save ends at once; the program ends when it has.
        exitAfterRun_ = true;
        report_->RequestStop();
        calls_->StopCalls();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QApplication::quit();
}

void TKolmaroForm::About1Click() {
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}

} // namespace kolmaro
