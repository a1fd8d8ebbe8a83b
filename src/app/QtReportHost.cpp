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

QtReportHost::QtReportHost(QWidget* window, QLineEdit* statusLine)
    : window_(window), statusLine_(statusLine) {
    showTimer_.setSingleShot(true);
    showTimer_.callOnTimeout([this] { ShowPending(); });
}

void QtReportHost::SetStatusText(const std::string& text) {
    status_ = QString::fromStdString(text);
    ShowSoon();
}

void QtReportHost::SetCaption(const std::string& text) {
    caption_ = QString::fromStdString(text);
    ShowSoon();
}

void QtReportHost::SetStatusDetail(const std::string& detail, bool warning) {
    if (!statusLine_)
        return;
    statusLine_->setToolTip(QString::fromStdString(detail));
    statusLine_->setProperty("warning", warning);
    statusLine_->setStyleSheet(warning ? QStringLiteral("QLineEdit { background: #fff2a8; }")
                                       : QString());
}

void QtReportHost::ShowSoon() {
    // Every caption change keeps the window manager busy, and a run sets one for each member:
    // a change waits for the next tick, where only the latest text is shown.
    if (!sinceLastShow_.isValid() || sinceLastShow_.elapsed() >= kShowIntervalMs) {
        ShowPending();
        return;
    }
    if (!showTimer_.isActive())
        showTimer_.start(static_cast<int>(kShowIntervalMs - sinceLastShow_.elapsed()));
}

void QtReportHost::ShowPending() {
    showTimer_.stop();
    if (caption_ && window_)
        window_->setWindowTitle(*caption_);
    if (status_ && statusLine_)
        statusLine_->setText(*status_);
    caption_.reset();
    status_.reset();
    sinceLastShow_.start();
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
