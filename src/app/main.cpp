// Kolmaro: account reports of Windows domains and servers.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

#include "QtReportHost.h"
#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "platform/SampleDirectory.h"
#include "table/TReportGrid.h"

using namespace kolmaro;

namespace {

// Until the main window exists the program shows the report grid alone, filled with a report of
// the built-in sample domain's staff.
constexpr const char* kSampleDomain = "CORP";
constexpr const char* kSampleGroup = "Staff";

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromStdString(kApplicationTitle));

    SampleDirectory sample = SampleDirectory::BuiltIn();
    QtCursorControl cursor;
    DirectoryAccess directory(sample, cursor);

    QWidget window;
    window.setWindowTitle(QString::fromStdString(kApplicationTitle));
    window.resize(672, 583);
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TReportGrid(&window);
    auto* status = new QLineEdit(QStringLiteral("Ready"), &window);
    status->setReadOnly(true);
    status->setFrame(false);
    layout->addWidget(grid, 1);
    layout->addWidget(status);

    QtReportHost host(&window, status);
    UserReport report(directory, grid->Table(), cursor, RegionalSettings::FromSystemLocale());

    window.show();
    QTimer::singleShot(0, &window, [&] {
        try {
            directory.QueryTarget = kSampleDomain;
            directory.DCName = directory.GetDCName(kSampleDomain);
            FixedReportControls controls;
            controls.groupName = kSampleGroup;
            controls.getGlobalGroups = true;
            controls.getLocalGroups = true;
            report.Run(controls, host);
        } catch (const std::exception& e) {
            QMessageBox::critical(&window, QString::fromStdString(kApplicationTitle),
                                  QString::fromStdString(e.what()));
        }
    });
    return QApplication::exec();
}
