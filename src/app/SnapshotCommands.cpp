#include "app/SnapshotCommands.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/ErrorBox.h"
#include "app/QtReportHost.h"
#include "directory/UserReport.h"
#include "export/ReportComparison.h"
#include "export/ReportSnapshot.h"
#include "table/view/DialogTitle.h"
#include "table/view/TReportGrid.h"

namespace kolmaro {
namespace {

const QStringList kSnapshotFilters = {QStringLiteral("Snapshot (*.json)"),
                                      QStringLiteral("All files (*)")};

QFileDialog* SnapshotDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    // The same dialog as File > Save As shows, not the desktop's.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilters(kSnapshotFilters);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    return dialog;
}

// The file the user chose, or nothing when the dialog was cancelled.
std::optional<QString> Chosen(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace

SnapshotCommands::SnapshotCommands(QWidget* window, TReportGrid& grid, UserReport& report,
                                   QtReportHost& host, QLineEdit* statusLine)
    : window_(window), grid_(grid), report_(report), host_(host), statusLine_(statusLine) {
    SaveDialog = SnapshotDialog(window, "SnapshotSaveDialog", QFileDialog::AcceptSave);
    OpenDialog = SnapshotDialog(window, "SnapshotOpenDialog", QFileDialog::AcceptOpen);
    // A snapshot is made of what the directory answered, not of the cells' texts.
    report_.KeepRecords(true);
}

SnapshotCommands::~SnapshotCommands() = default;

void SnapshotCommands::ReportStarted() {
    Clear();
    header_.reset();
}

void SnapshotCommands::ReportFinished(SnapshotHeader header) {
    header_ = std::move(header);
    runStatus_ = statusLine_->text();
    runDetail_ = statusLine_->toolTip();
    runWarning_ = statusLine_->property("warning").toBool();
}

Snapshot SnapshotCommands::Now() const {
    return SnapshotOf(*header_, report_.Records());
}

bool SnapshotCommands::Save() {
    report_.RefuseWhileRunning();
    if (!header_)
        return false;
    const std::optional<QString> path = Chosen(*SaveDialog);
    if (!path)
        return false;
    QtCursorControl cursor;
    cursor.SetHourglass();
    WriteSnapshotFile(Now(), path->toStdString());
    cursor.SetArrow();
    host_.SetStatusText("Saved the snapshot to " + path->toStdString());
    host_.ShowPending();
    return true;
}

bool SnapshotCommands::Comparable(const SnapshotHeader& before, const Snapshot& now,
                                  const QString& path) {
    const std::string refusal = ComparisonRefusal(before, now.header);
    if (refusal.empty())
        return true;
    ShowErrorBox(window_, "Cannot compare with " + path.toStdString() + ": " + refusal + ".");
    QMessageBox box(QMessageBox::Question, QString::fromStdString(kApplicationTitle),
                    QStringLiteral("Compare the report with %1 all the same?").arg(path),
                    QMessageBox::Yes | QMessageBox::No, window_);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    MakeRoomForTitle(box);
    return box.exec() == QMessageBox::Yes;
}

bool SnapshotCommands::Compare() {
    report_.RefuseWhileRunning();
    if (!header_)
        return false;
    const std::optional<QString> path = Chosen(*OpenDialog);
    if (!path)
        return false;
    Snapshot before;
    QtCursorControl cursor;
    cursor.SetHourglass();
    try {
        before = ReadSnapshotFile(path->toStdString());
    } catch (const ESnapshotError& e) {
        throw std::runtime_error(std::string("Cannot read the snapshot ") + e.what());
    }
    cursor.SetArrow();
    const Snapshot now = Now();
    if (!Comparable(before.header, now, *path))
        return false;
    ReportComparison comparison = CompareWithReport(before, now);
    const std::string since = SnapshotTimeText(before.header.taken);
    grid_.Model().SetMarks(std::move(comparison.marks));
    comparing_ = true;
    ShowRemoved(comparison, since);
    host_.SetStatusText(runStatus_.toStdString() + " " + comparison.status);
    std::string detail = runDetail_.toStdString();
    if (!comparison.notes.empty())
        detail += (detail.empty() ? "" : "\n") + comparison.notes;
    host_.SetStatusDetail(detail, runWarning_);
    host_.ShowPending();
    return true;
}

void SnapshotCommands::Clear() {
    CloseRemoved();
    if (!comparing_)
        return;
    comparing_ = false;
    grid_.Model().SetMarks({});
    host_.SetStatusText(runStatus_.toStdString());
    host_.SetStatusDetail(runDetail_.toStdString(), runWarning_);
    host_.ShowPending();
}

void SnapshotCommands::ShowRemoved(const ReportComparison& comparison, const std::string& since) {
    CloseRemoved();
    if (comparison.removedMembers.empty())
        return;
    auto* panel = new QDialog(window_);
    panel->setObjectName(QStringLiteral("RemovedMembers"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(QString::fromStdString("Removed since " + since));
    auto* list = new QTableWidget(static_cast<int>(comparison.removedMembers.size()),
                                  static_cast<int>(kSnapshotFieldCount), panel);
    list->setObjectName(QStringLiteral("RemovedList"));
    QStringList titles;
    for (const SnapshotField& f : kSnapshotFields)
        titles << QString::fromUtf8(f.title.data(), static_cast<qsizetype>(f.title.size()));
    list->setHorizontalHeaderLabels(titles);
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (std::size_t r = 0; r < comparison.removedMembers.size(); ++r)
        for (std::size_t c = 0; c < comparison.removedMembers[r].size(); ++c)
            list->setItem(
                static_cast<int>(r), static_cast<int>(c),
                new QTableWidgetItem(QString::fromStdString(comparison.removedMembers[r][c])));
    list->resizeColumnsToContents();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, panel);
    QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::close);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(list);
    layout->addWidget(buttons);
    panel->resize(640, 240);
    removedPanel_ = panel;
    panel->show();
}

void SnapshotCommands::CloseRemoved() {
    if (removedPanel_)
        removedPanel_->close(); // deletes itself
    removedPanel_ = nullptr;
}

} // namespace kolmaro
