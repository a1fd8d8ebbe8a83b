#include "print/PrintCommand.h"

#include "print/PrintPreview.h"
#include "print/PrintProgress.h"
#include "print/PrintTable.h"
#include "print/QtPrintSurface.h"

#include <QPrintDialog>
#include <QPrinter>

#include <exception>

namespace kolmaro {

PrintCommand::PrintCommand(QWidget* owner)
    : owner_(owner), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

PrintCommand::~PrintCommand() = default;

void PrintCommand::Print(const ReportTable& table, const TPrintsettings& settings,
                         const PrintEnvironment& env) {
    PreparePrinter(*printer_, settings);
    QPrintDialog dialog(printer_.get(), owner_);
    // The whole table is always printed: no page range, selection or current page.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    PrintDialog = &dialog;
    const int result = dialog.exec();
    PrintDialog = nullptr;
    if (result != QDialog::Accepted)
        return;
    const std::shared_ptr<void> busy =
        hold_ ? hold_("Please wait until the report has been printed.") : nullptr;
    PrintProgress progress(owner_, QStringLiteral("Print"), stopRequested_, ProgressDelayMs);
    try {
        PrintTable(table, settings, env, *printer_, progress.ForPrinting());
    } catch (const EPrintCancelled&) {
        // The job was abandoned before anything reached the printer or the file.
    }
}

void PrintCommand::Preview(const ReportTable& table, const TPrintsettings& settings,
                           const PrintEnvironment& env) {
    PreparePrinter(*printer_, settings);
    // Laid out once, on the printer, so the pages drawn later measure as Print's do; the pages
    // themselves are drawn only when shown.
    PageLayout layout(table, settings, env);
    int pages = 0;
    {
        const std::shared_ptr<void> busy =
            hold_ ? hold_("Please wait until the preview is ready.") : nullptr;
        PrintProgress progress(owner_, QStringLiteral("Print Preview"), stopRequested_,
                               ProgressDelayMs);
        try {
            QtPrintSurface surface(*printer_, nullptr);
            layout.SetProgress({progress.ForPreparing(), {}});
            pages = layout.LayoutPages(surface, LayoutMode::CountPass, -1);
            layout.SetProgress({});
            progress.ThrowIfCancelled();
        } catch (const EPrintCancelled&) {
            return;
        }
    }
    PrintPreview preview(layout, pages, *printer_, owner_);
    preview.exec();
    if (preview.Failure())
        std::rethrow_exception(preview.Failure());
}

} // namespace kolmaro
