#pragma once
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "base/CursorControl.h"
#include "directory/UserReport.h"

namespace kolmaro {

// The hourglass over the whole application, as long commands show it. The application's
// override cursor is the only state, so the error box can put the arrow back as well.
class QtCursorControl final : public CursorControl {
public:
    void SetHourglass() override;
    void SetArrow() override;
};

// A report run's status line, caption and message pump in a Qt window.
class QtReportHost final : public ReportHost {
public:
    QtReportHost(QWidget* window, QLineEdit* statusLine)
        : window_(window), statusLine_(statusLine) {}
    void SetStatusText(const std::string& text) override;
    void SetCaption(const std::string& text) override;
    void ProcessEvents() override;

    // The shortest time between two turns of the event loop during a run.
    static constexpr qint64 kTurnIntervalMs = 2;

private:
    QPointer<QWidget> window_;
    QPointer<QLineEdit> statusLine_;
    QElapsedTimer sinceLastTurn_;
};

} // namespace kolmaro
