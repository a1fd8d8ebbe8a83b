#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "export/ExportFile.h"
#include "export/HtmlFile.h"

class QFileDialog;
class QWidget;

namespace kolmaro {

class ReportTable;

// The save dialog's file types, numbered in the dialog's order.
enum class SaveFileType { Html = 1, Csv = 2, Worksheet = 3 };

// The dialog's filter, one entry per file type in order.
QStringList SaveDialogFilters();

// The name an HTML save writes: `fileName` with ".html" added unless its last part already holds
// ".htm" (case-sensitive, so "REPORT.HTM" becomes "REPORT.HTM.html").
QString CompletedHtmlName(const QString& fileName);

// The name a save of `type` writes: an HTML name as above, a CSV or workbook name with ".csv" or
// ".xlsx" added unless it already ends so (in any case). The chosen type alone decides.
QString CompletedName(const QString& fileName, SaveFileType type);

// A file name and type the user has settled on.
struct SaveTarget {
    SaveFileType type = SaveFileType::Html;
    QString fileName;
};

// File > Save As: one save dialog for the program's life, so its folder, file name, chosen type
// and default extension carry over from one save to the next, and the writer of each type.
class SaveAsCommand {
public:
    explicit SaveAsCommand(QWidget* parent);
    SaveAsCommand(const SaveAsCommand&) = delete;
    SaveAsCommand& operator=(const SaveAsCommand&) = delete;

    QFileDialog* SaveDialog = nullptr;
    THTMLSettings HTMLSettings;

    // Shows the dialog and settles the name to write: an HTML name is completed, and when the
    // completed name exists the user is asked whether to replace it (No returns to the dialog).
    // Sets the default extension for the next use. Empty when the user cancels.
    std::optional<SaveTarget> Ask();

    // Writes the table in the target's format. Returns false when `progress` stopped the save,
    // which then changed no file; raises EReportGridError when the file cannot be written.
    bool Write(const SaveTarget& target, const ReportTable& table,
               const ExportProgress& progress = {});

private:
    QWidget* parent_;
};

} // namespace kolmaro
