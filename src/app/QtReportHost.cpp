#include "QtReportHost.h"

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

void QtReportHost::ProcessEvents() { QCoreApplication::processEvents(); }

} // namespace kolmaro
