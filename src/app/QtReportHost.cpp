#include "QtReportHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>

namespace kolmaro {

void QtCursorControl::SetHourglass() {
    if (!overridden_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        overridden_ = true;
    }
}

void QtCursorControl::SetArrow() {
    if (overridden_) {
        QGuiApplication::restoreOverrideCursor();
        overridden_ = false;
    }
}

void QtReportHost::SetStatusText(const std::string& text) {
    if (statusLine_)
        statusLine_->setText(QString::fromStdString(text));
}

void QtReportHost::SetCaption(const std::string& text) {
    if (window_)
        window_->setWindowTitle(QString::fromStdString(text));
}

void QtReportHost::ProcessEvents() { QCoreApplication::processEvents(); }

} // namespace kolmaro
