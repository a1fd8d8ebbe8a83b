#include "app/QtReportHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>

namespace kolmaro {

void QtCursorControl::SetHourglass() {
    if (QGuiApplication::overrideCursor() == nullptr)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtCursorControl::SetArrow() {
    while (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

void QtReportHost::SetStatusText(const std::string& text) {
    if (statusLine_)
        statusLine_->setText(QString::fromStdString(text));
}

void QtReportHost::SetCaption(const std::string& text) {
    if (window_)
        window_->setWindowTitle(QString::fromStdString(text));
}

void QtReportHost::ProcessEvents() {
    // A turn of the event loop costs more than writing a row, and a window cannot show more than
    // a few hundred changes a second: let messages run when some time has passed since the last
    // turn. A click or key waits at most this long, and a run of a few rows pumps after each.
    if (sinceLastTurn_.isValid() && sinceLastTurn_.elapsed() < kTurnIntervalMs)
        return;
    QCoreApplication::processEvents();
    sinceLastTurn_.start();
}

} // namespace kolmaro
