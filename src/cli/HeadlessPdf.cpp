#include "cli/HeadlessPdf.h"

#include <QPrinter>

#include <ostream>

#include "base/MessageText.h"
#include "print/PrintSettingsFile.h"
#include "print/PrintSurface.h"
#include "print/PrintTable.h"
#include "print/TPrintsettings.h"

namespace kolmaro {

bool WriteReportPdf(const ReportTable& table, const RegionalSettings& regional,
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

} // namespace kolmaro
