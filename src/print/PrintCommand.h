#pragma once
#include "print/PageLayout.h"
#include "print/TPrintsettings.h"

#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QPrintDialog;
class QWidget;

namespace kolmaro {

class ReportTable;

// File > Print and File > Print Preview: the platform's print dialog without a page range, and a
// preview of exactly the pages Print makes. The printer chosen is kept for the next time. Both
// show their progress with Cancel while they lay out or print the pages.
class PrintCommand {
public:
    explicit PrintCommand(QWidget* owner);
    ~PrintCommand();

    // Shows the print dialog and, when the user confirms, prints the whole table on the printer
    // chosen; a cancelled dialog does nothing. Cancelling while it prints abandons the job: the
    // printer gets nothing and a PDF file is left as it was. Throws EPrintError when printing
    // fails.
    void Print(const ReportTable& table, const TPrintsettings& settings,
               const PrintEnvironment& env);
    // Lays the pages out and shows them, each drawn as it comes into view, until the user closes
    // the preview; cancelling the layout shows nothing.
    void Preview(const ReportTable& table, const TPrintsettings& settings,
                 const PrintEnvironment& env);

    // The owner's busy state while pages are laid out or printed: `hold` starts it, with the text
    // that refuses the owner's other commands meanwhile, and keeps it while what it returns
    // lives; `stopRequested` tells whether the owner's Stop was chosen since.
    using BusyHold = std::function<std::shared_ptr<void>(const std::string& refusal)>;
    void SetBusy(BusyHold hold, std::function<bool()> stopRequested) {
        hold_ = std::move(hold);
        stopRequested_ = std::move(stopRequested);
    }

    QPrinter& Printer() { return *printer_; }
    // The dialog while it is shown, else null.
    QPrintDialog* PrintDialog = nullptr;
    // How long a job runs before its progress is shown, in milliseconds.
    int ProgressDelayMs = 500;

private:
    QWidget* owner_;
    std::unique_ptr<QPrinter> printer_;
    BusyHold hold_;
    std::function<bool()> stopRequested_;
};

} // namespace kolmaro
