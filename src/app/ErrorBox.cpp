#include "app/ErrorBox.h"

#include <QMessageBox>

#include <exception>

#include "app/QtReportHost.h"
#include "directory/ENTException.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "netapi/NetApi.h"
#include "table/view/DialogTitle.h"

namespace kolmaro {

void ShowErrorBox(QWidget* parent, const std::string& message) {
    // A command that failed outside the directory may have left the hourglass up.
    QtCursorControl().SetArrow();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(kApplicationTitle),
                    QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint); // a dialog frame: title and close button
    MakeRoomForTitle(box);
    box.exec();
}

void ShowCurrentException(QWidget* parent) {
    try {
        throw;
    } catch (const ECallStopped&) {
        // The user stopped the command; that needs no box.
        QtCursorControl().SetArrow();
    } catch (const ENTException& e) {
        // A cancelled logon is the user's own choice: the command ends without a word.
        if (e.ErrorCode == net_status::Cancelled)
            QtCursorControl().SetArrow();
        else
            ShowErrorBox(parent, e.what());
    } catch (const std::exception& e) {
        ShowErrorBox(parent, RanOutOfMemory(e) ? kNotEnoughMemory : e.what());
    } catch (...) {
        ShowErrorBox(parent, "Unexpected error");
    }
}

} // namespace kolmaro
