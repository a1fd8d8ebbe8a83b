#include "print/PrintTable.h"

#include "print/QtPrintSurface.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace kolmaro {

namespace {

std::string WriteError(const QString& fileName, const QString& reason) {
    std::string message = "Unable to write to " + fileName.toStdString();
    if (!reason.isEmpty())
        message += ": " + reason.toStdString();
    return message;
}

} // namespace

void PreparePrinter(QPrinter& printer, const TPrintsettings& settings) {
    printer.setPageOrientation(settings.Orientation == poLandscape ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait);
    // The layout keeps its own margins inside the printable area; the device's would come on
    // top of them.
    if (!printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter)) {
        const QPageLayout layout = printer.pageLayout();
        printer.setPageMargins(layout.minimumMargins(), layout.units());
    }
    printer.setDocName(QString::fromStdString(settings.JobName));
}

int PaintTable(const ReportTable& table, const TPrintsettings& settings,
               const PrintEnvironment& env, QPagedPaintDevice& device, QPainter& painter,
               const JobProgress& progress) {
    QtPrintSurface surface(device, &painter);
    PageLayout layout(table, settings, env);
    // Both passes measure the same cells: the count pass is the first half of the preparation.
    int pass = 0;
    int pages = -1;
    LayoutProgress told;
    if (progress.preparing)
        told.measured = [&](long long done, long long total) {
            progress.preparing(pass * total + done, 2 * total);
        };
    if (progress.printing)
        told.pageStarted = [&](int page) { progress.printing(page, pages); };
    layout.SetProgress(std::move(told));
    pages = layout.LayoutPages(surface, LayoutMode::CountPass, -1);
    pass = 1;
    return layout.LayoutPages(surface, LayoutMode::PrintPass, pages);
}

int PrintTableToPdf(const ReportTable& table, const TPrintsettings& settings,
                    const PrintEnvironment& env, const QPageLayout& page, int resolution,
                    const std::string& fileName, const JobProgress& progress) {
    const QString name = QString::fromStdString(fileName);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        throw EPrintError(WriteError(name, file.errorString()));
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(page);
        writer.setResolution(resolution);
        writer.setTitle(QString::fromStdString(settings.JobName));
        writer.setCreator(QStringLiteral("Kolmaro"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            throw EPrintError(WriteError(name, QString()));
        }
        try {
            pages = PaintTable(table, settings, env, writer, painter, progress);
        } catch (...) {
            painter.end();
            file.cancelWriting();
            throw;
        }
        if (!painter.end())
            file.cancelWriting();
    }
    if (!file.commit())
        throw EPrintError(WriteError(name, file.errorString()));
    return pages;
}

int PrintTable(const ReportTable& table, const TPrintsettings& settings,
               const PrintEnvironment& env, QPrinter& printer, const JobProgress& progress) {
    PreparePrinter(printer, settings);
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return PrintTableToPdf(table, settings, env, printer.pageLayout(), printer.resolution(),
                               printer.outputFileName().toStdString(), progress);

    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrintError("Printer selected is not valid");
    int pages = 0;
    try {
        pages = PaintTable(table, settings, env, printer, painter, progress);
    } catch (...) {
        // Aborted before the end, the spooler gets nothing.
        printer.abort();
        painter.end();
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw EPrintError("The report could not be sent to the printer " +
                          printer.printerName().toStdString());
    return pages;
}

} // namespace kolmaro
