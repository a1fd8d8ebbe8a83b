#pragma once
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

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
    QtReportHost(QWidget* window, QLineEdit* statusLine);
    void SetStatusText(const std::string& text) override;
    void SetCaption(const std::string& text) override;
    // The tooltip of the status line; a warning shows it on yellow, with its "warning" property
    // set.
    void SetStatusDetail(const std::string& detail, bool warning) override;
    void ProcessEvents() override;
    // Shows the latest caption and status text now; a run's end calls it for its final texts.
    void ShowPending();

    // The shortest time between two turns of the event loop during a run.
    static constexpr qint64 kTurnIntervalMs = 2;
    // The shortest time between two changes the window shows.
    static constexpr qint64 kShowIntervalMs = 100;

private:
    void ShowSoon();

    QPointer<QWidget> window_;
    QPointer<QLineEdit> statusLine_;
    QElapsedTimer sinceLastTurn_;
    QElapsedTimer sinceLastShow_;
    QTimer showTimer_;
    std::optional<QString> caption_;
    std::optional<QString> status_;
};

// Shows a host's final texts when the scope ends, however the run ended.
class ShowPendingOnExit {
public:
    explicit ShowPendingOnExit(QtReportHost& host) : host_(host) {}
    ~ShowPendingOnExit() { host_.ShowPending(); }
    ShowPendingOnExit(const ShowPendingOnExit&) = delete;
    ShowPendingOnExit& operator=(const ShowPendingOnExit&) = delete;

private:
    QtReportHost& host_;
};

} // namespace kolmaro
