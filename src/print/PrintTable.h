#pragma once
#include "print/PageLayout.h"
#include "print/TPrintsettings.h"

#include <functional>
#include <string>

class QPagedPaintDevice;
class QPageLayout;
class QPainter;
class QPrinter;

namespace kolmaro {

class ReportTable;

// Makes a printer ready for the report: the orientation of the settings, the margins as small
// as the printer allows (the settings add their own), the job name.
void PreparePrinter(QPrinter& printer, const TPrintsettings& settings);

// Told while a job goes on; whatever it throws abandons the job as a failure of the device does.
struct JobProgress {
    // Cells measured of all the job measures, over both passes.
    std::function<void(long long done, long long total)> preparing;
    // Each page as it is started, of all.
    std::function<void(int page, int pages)> printing;
};

// Counts and then draws every page of the table on a painter already active on `device`.
// Both passes measure on the device, so the page count the numbers show is the true one.
// Returns the number of pages; throws EPrintError when the device refuses a page.
int PaintTable(const ReportTable& table, const TPrintsettings& settings,
               const PrintEnvironment& env, QPagedPaintDevice& device, QPainter& painter,
               const JobProgress& progress = {});

// Prints the whole table on the chosen printer. When the printer writes a PDF file, the file is
// written beside its place and put there only when complete. Any failure abandons the job,
// so nothing half done is printed or left behind, and throws EPrintError. Returns the pages.
int PrintTable(const ReportTable& table, const TPrintsettings& settings,
               const PrintEnvironment& env, QPrinter& printer, const JobProgress& progress = {});

// Writes the table as a PDF file with the page layout given (page size and orientation;
// margins as the layout has them). Same failure rules as PrintTable. Returns the pages.
int PrintTableToPdf(const ReportTable& table, const TPrintsettings& settings,
                    const PrintEnvironment& env, const QPageLayout& page, int resolution,
                    const std::string& fileName, const JobProgress& progress = {});

} // namespace kolmaro
