#pragma once
#include <chrono>
#include <iosfwd>
#include <string>

#include "directory/UserReport.h"

namespace kolmaro {

// The status line and caption of a run on the command line: the status is kept for the end, the
// progress text is redrawn in place on a terminal, a few times a second at most.
class ConsoleReportHost final : public ReportHost {
public:
    // `showProgress`: whether `err` is a terminal the progress may be drawn on.
    ConsoleReportHost(std::ostream& err, bool showProgress) : err_(err), show_(showProgress) {}
    ~ConsoleReportHost() override { ClearProgress(); }
    ConsoleReportHost(const ConsoleReportHost&) = delete;
    ConsoleReportHost& operator=(const ConsoleReportHost&) = delete;

    void SetStatusText(const std::string& text) override { status_ = text; }
    void SetCaption(const std::string& text) override;
    void ProcessEvents() override {}

    // Wipes the progress text drawn last, if any, so the next message starts a clean line.
    void ClearProgress();
    // The last status text the run set.
    const std::string& Status() const { return status_; }

private:
    std::ostream& err_;
    bool show_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::string status_;
};

} // namespace kolmaro
