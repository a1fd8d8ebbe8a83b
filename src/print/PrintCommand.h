#pragma once
#include "print/PageLayout.h"
#include "print/TPrintsettings.h"

#include <functional>
#include <memory>

class QPrinter;
class QPrintDialog;
class QWidget;

namespace kolmaro {

class ReportTable;

// File > Print and File > Print Preview: the platform's print dialog without a page range, and a
// preview of exactly the pages Print makes. The printer chosen is kept for the next time.
class PrintCommand {
public:
    explicit PrintCommand(QWidget* owner);
    ~PrintCommand();

    // Shows the print dialog and, when the user confirms, prints the whole table on the printer
    // chosen; a cancelled dialog does nothing. Throws EPrintError when printing fails.
    void Print(const ReportTable& table, const TPrintsettings& settings,
               const PrintEnvironment& env);
    // Shows the pages Print would make, until the user closes the preview.
    void Preview(const ReportTable& table, const TPrintsettings& settings,
                 const PrintEnvironment& env);

    // Runs work the preview starts itself (drawing its pages) with the owner's error box.
    using CommandRunner = std::function<void(const std::function<void()>& command)>;
    void SetCommandRunner(CommandRunner runner) { runner_ = std::move(runner); }

    QPrinter& Printer() { return *printer_; }
    // The dialog while it is shown, else null.
    QPrintDialog* PrintDialog = nullptr;

private:
    QWidget* owner_;
    std::unique_ptr<QPrinter> printer_;
    CommandRunner runner_;
};

} // namespace kolmaro
