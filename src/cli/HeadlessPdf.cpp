#include "cli/HeadlessPdf.h"

#include <QPrinter>

#include <ostream>

#include "print/PrintSettingsFile.h"
#include "print/PrintSurface.h"
#include "print/PrintTable.h"
#include "print/TPrintsettings.h"

namespace kolmaro {

bool WriteReportPdf(const ReportTable& table, const RegionalSettings& regional,
                    const std::string& fileName, std::ostream& err) {
    // As the window starts: the design's values, then the settings file over them.
    TPrintsettings settings = TPrintsettings::FormResource();
    RestorePrintOptions(settings, kPrintSettingsFile, kPrintSettingsSection);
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

} // namespace kolmaro
