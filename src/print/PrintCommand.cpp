#include "print/PrintCommand.h"

#include "print/PrintSurface.h"
#include "print/PrintTable.h"

#include <QAction>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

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
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    PrintTable(table, settings, env, *printer_);
}

void PrintCommand::Preview(const ReportTable& table, const TPrintsettings& settings,
                           const PrintEnvironment& env) {
    PreparePrinter(*printer_, settings);
    QPrintPreviewDialog preview(printer_.get(), owner_);
    // Printing goes through File > Print, which checks every step and writes PDF files whole;
    // the preview only shows.
    for (QToolBar* bar : preview.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->text() == QPrintPreviewDialog::tr("Print"))
                action->setVisible(false);
    // Nothing may leave a slot; without a runner the first failure is raised when the preview
    // closes.
    std::exception_ptr failure;
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* printer) {
                         const auto paint = [&] {
                             QPainter painter;
                             if (!painter.begin(printer))
                                 throw EPrintError("The preview could not be drawn");
                             PaintTable(table, settings, env, *printer, painter);
                         };
                         if (runner_) {
                             runner_(paint);
                             return;
                         }
                         try {
                             paint();
                         } catch (...) {
                             if (!failure)
                                 failure = std::current_exception();
                         }
                     });
    preview.exec();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kolmaro
