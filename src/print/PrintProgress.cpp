#include "print/PrintProgress.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QWidget>

#include <algorithm>

namespace kolmaro {

namespace {

// The bar's steps: fine enough for any width it is drawn at.
constexpr int kBarSteps = 1000;

QString PreparingText() {
    return QStringLiteral("Preparing the pages…");
}

} // namespace

PrintProgress::PrintProgress(QWidget* owner, QString title, std::function<bool()> stopRequested,
                             int delayMs)
    : owner_(owner), title_(std::move(title)), stopRequested_(std::move(stopRequested)),
      delayMs_(std::max(0, delayMs)) {
    started_.start();
    // Until the dialog tells how far the job is, the cursor does.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
}

PrintProgress::~PrintProgress() {
    delete dialog_.data();
    if (waitCursor_)
        QGuiApplication::restoreOverrideCursor();
}

QProgressDialog* PrintProgress::Dialog() const {
    return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr;
}

void PrintProgress::Show() {
    auto* dialog = new QProgressDialog(owner_);
    dialog->setWindowTitle(title_);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    // The job decides when it is over; reaching the end must not reset or hide the dialog.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setRange(0, kBarSteps);
    dialog->setMinimumDuration(0);
    dialog->setLabelText(PreparingText());
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this] { cancelled_ = true; });
    dialog_ = dialog;
    dialog->show();
    if (waitCursor_) {
        // Cancel must look clickable.
        QGuiApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
}

void PrintProgress::Step(const QString& label, long long done, long long total) {
    ThrowIfCancelled();
    if (sinceLastTurn_.isValid() && sinceLastTurn_.elapsed() < kTurnIntervalMs)
        return;
    if (!dialog_ && started_.elapsed() >= delayMs_)
        Show();
    if (dialog_) {
        if (dialog_->labelText() != label)
            dialog_->setLabelText(label);
        const long long value =
            total > 0 ? std::clamp(done * kBarSteps / total, 0LL, 1LL * kBarSteps) : 0;
        if (dialog_->value() != static_cast<int>(value))
            dialog_->setValue(static_cast<int>(value));
    }
    QCoreApplication::processEvents();
    sinceLastTurn_.start();
    ThrowIfCancelled();
}

void PrintProgress::ThrowIfCancelled() const {
    if (cancelled_ || (stopRequested_ && stopRequested_()))
        throw EPrintCancelled();
}

std::function<void(long long, long long)> PrintProgress::ForPreparing() {
    return [this](long long done, long long total) { Step(PreparingText(), done, total); };
}

JobProgress PrintProgress::ForPrinting() {
    JobProgress progress;
    progress.preparing = ForPreparing();
    progress.printing = [this](int page, int pages) {
        // The text is only made when the dialog is to be updated.
        if (sinceLastTurn_.isValid() && sinceLastTurn_.elapsed() < kTurnIntervalMs) {
            ThrowIfCancelled();
            return;
        }
        Step(QStringLiteral("Printing page %1 of %2…").arg(page).arg(pages), page - 1, pages);
    };
    return progress;
}

} // namespace kolmaro
