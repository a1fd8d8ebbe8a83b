#include "cli/ConsoleReportHost.h"

#include <ostream>

namespace kolmaro {

void ConsoleReportHost::SetCaption(const std::string& text) {
    if (!show_)
        return;
    // The caption back to the title: the run has ended.
    if (text == kApplicationTitle) {
        ClearProgress();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    drawn_ = true;
    err_ << '\r' << text << "\x1b[K" << std::flush;
}

void ConsoleReportHost::ClearProgress() {
    if (drawn_)
        err_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
}

} // namespace kolmaro
