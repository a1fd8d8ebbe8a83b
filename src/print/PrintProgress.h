#pragma once
#include "print/PrintTable.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QProgressDialog;
class QWidget;

namespace kolmaro {

// Raised when the user cancels a print or preview job or asks it to stop; the job ends without
// a word.
class EPrintCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The job was cancelled"; }
};

// How far a long print or preview job has come, in a window-modal dialog with Cancel over the
// owner that shows once the job has taken a moment. The job lets window messages through as it
// goes, so the owner's own Stop reaches it too.
class PrintProgress {
public:
    // `stopRequested` (may be empty) tells whether the owner was asked to stop since the job
    // began; `delayMs` is how long the job runs before the dialog shows.
    PrintProgress(QWidget* owner, QString title, std::function<bool()> stopRequested, int delayMs);
    ~PrintProgress();
    PrintProgress(const PrintProgress&) = delete;
    PrintProgress& operator=(const PrintProgress&) = delete;

    // Shows `label` and `done` of `total`, lets window messages through now and then, and throws
    // EPrintCancelled once the user has cancelled or asked to stop.
    void Step(const QString& label, long long done, long long total);
    // Throws EPrintCancelled when the user has cancelled or asked to stop.
    void ThrowIfCancelled() const;

    // The steps of a print job: "Preparing the pages…", then "Printing page N of M…".
    JobProgress ForPrinting();
    // The steps of laying the pages out: "Preparing the pages…".
    std::function<void(long long done, long long total)> ForPreparing();

    // The dialog while it is shown, else null.
    QProgressDialog* Dialog() const;

    // The shortest time between two turns of the event loop, which also update the dialog.
    static constexpr qint64 kTurnIntervalMs = 10;

private:
    void Show();

    QPointer<QWidget> owner_;
    QString title_;
    std::function<bool()> stopRequested_;
    int delayMs_;
    QElapsedTimer started_;
    QElapsedTimer sinceLastTurn_;
    QPointer<QProgressDialog> dialog_;
    bool cancelled_ = false;
    bool waitCursor_ = false;
};

} // namespace kolmaro
