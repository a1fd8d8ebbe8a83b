#include "cli/HeadlessPdf.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <ostream>
#include <string_view>

#include "base/MessageText.h"
#include "export/ExportFile.h"
#include "print/PrintSettingsFile.h"
#include "print/PrintSurface.h"
#include "print/PrintTable.h"
#include "print/TPrintsettings.h"

namespace kolmaro {

namespace {

bool PrintPdfFile(const ReportTable& table, const RegionalSettings& regional,
                  const std::string& fileName, std::ostream& err) {
    // As the window starts: the design's values, then the settings file over them.
    TPrintsettings settings = TPrintsettings::FormResource();
    // A file that is there but cannot be read is told, and the report printed all the same.
    const std::string problem =
        RestorePrintOptions(settings, kPrintSettingsFile, kPrintSettingsSection);
    if (!problem.empty())
        err << "kolmaro: " << ErrorBoxText(problem) << '\n';
    PrintEnvironment env = PrintEnvironment::System();
    env.regional = regional;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(fileName));
    try {
        PrintTable(table, settings, env, printer);
    } catch (const EPrintError& e) {
        err << "kolmaro: " << e.what() << '\n';
        return false;
    }
    return true;
}

// Copies the printed file into the stream; the printer writes files only, and a stream takes
// nothing of a report that fails halfway.
bool CopyInto(const QString& printed, InPlaceFile& inPlace, const std::string& fileName,
              std::ostream& err) {
    QFile file(printed);
    std::string reason;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw EExportWriteError(file.errorString().toStdString());
        while (!file.atEnd()) {
            const QByteArray block = file.read(1 << 20);
            if (block.isEmpty() && file.error() != QFileDevice::NoError)
                throw EExportWriteError(file.errorString().toStdString());
            WriteToDevice(inPlace.Device(), std::string_view(block.constData(), block.size()));
        }
        inPlace.Close();
        return true;
    } catch (const EExportWriteError& e) {
        reason = e.Reason();
    }
    err << "kolmaro: cannot write " << fileName << ": " << reason << '\n';
    return false;
}

} // namespace

bool WriteReportPdf(const ReportTable& table, const RegionalSettings& regional,
                    const std::string& fileName, InPlaceFile* inPlace, std::ostream& err) {
    if (!inPlace)
        return PrintPdfFile(table, regional, fileName, err);
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        err << "kolmaro: cannot make a temporary folder for the pages: "
            << folder.errorString().toStdString() << '\n';
        return false;
    }
    const QString printed = folder.filePath(QStringLiteral("report.pdf"));
    return PrintPdfFile(table, regional, printed.toStdString(), err) &&
           CopyInto(printed, *inPlace, fileName, err);
}

} // namespace kolmaro
