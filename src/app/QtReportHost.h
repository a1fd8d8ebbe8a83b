#pragma once
#include <QPointer>

#include "directory/UserReport.h"
#include "platform/CursorControl.h"

class QLineEdit;
class QWidget;

namespace kolmaro {

// The hourglass over the whole application, as long commands show it.
class QtCursorControl final : public CursorControl {
public:
    void SetHourglass() override;
    void SetArrow() override;

private:
    bool overridden_ = false;
};

// A report run's status line, caption and message pump in a Qt window.
class QtReportHost final : public ReportHost {
public:
    QtReportHost(QWidget* window, QLineEdit* statusLine) : window_(window), statusLine_(statusLine) {}
    void SetStatusText(const std::string& text) override;
    void SetCaption(const std::string& text) override;
    void ProcessEvents() override;

private:
    QPointer<QWidget> window_;
    QPointer<QLineEdit> statusLine_;
};

} // namespace kolmaro
