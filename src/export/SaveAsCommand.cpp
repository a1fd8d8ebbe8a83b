#include "export/SaveAsCommand.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "export/CsvFile.h"
#include "export/WorksheetFile.h"

namespace kolmaro {

QStringList SaveDialogFilters() {
    return {QStringLiteral("HTML (*.html)"), QStringLiteral("CSV (*.csv)"),
            QStringLiteral("XLSX (*.xlsx)")};
}

QString CompletedHtmlName(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (fileName.indexOf(QLatin1String(".htm"), slash + 1, Qt::CaseSensitive) >= 0)
        return fileName;
    return fileName + QStringLiteral(".html");
}

SaveAsCommand::SaveAsCommand(QWidget* parent) : parent_(parent) {
    SaveDialog = new QFileDialog(parent);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog completes a name with the default extension before it asks whether to
    // replace the file, so the question is about the name that is written; native dialogs are
    // completed afterwards.
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog->setNameFilters(SaveDialogFilters());
    SaveDialog->selectNameFilter(SaveDialogFilters().front());
}

std::optional<SaveTarget> SaveAsCommand::Ask() {
    for (;;) {
        if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
            return std::nullopt;
        SaveTarget target;
        const qsizetype type = SaveDialogFilters().indexOf(SaveDialog->selectedNameFilter());
        target.type = static_cast<SaveFileType>(type < 0 ? 1 : type + 1);
        target.fileName = SaveDialog->selectedFiles().front();
        switch (target.type) {
        case SaveFileType::Html: {
            const QString completed = CompletedHtmlName(target.fileName);
            if (completed != target.fileName && QFileInfo::exists(completed)) {
                // The dialog asked about the name without the extension, if at all.
                const auto answer = QMessageBox::warning(
                    parent_, SaveDialog->windowTitle(),
                    QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                        .arg(QFileInfo(completed).fileName()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer != QMessageBox::Yes) {
                    SaveDialog->selectFile(target.fileName);
                    continue;
                }
            }
            target.fileName = completed;
            SaveDialog->selectFile(completed);
            break;
        }
        case SaveFileType::Csv:
            SaveDialog->setDefaultSuffix(QStringLiteral("csv"));
            break;
        case SaveFileType::Worksheet:
            SaveDialog->setDefaultSuffix(QStringLiteral("xlsx"));
            break;
        }
        return target;
    }
}

bool SaveAsCommand::Write(const SaveTarget& target, const ReportTable& table,
                          const ExportProgress& progress) {
    const std::string name = target.fileName.toStdString();
    switch (target.type) {
    case SaveFileType::Html:
        WriteHtmlFile(table, HTMLSettings, name);
        return true;
    case SaveFileType::Csv:
        return WriteCsvFile(table, name, progress);
    case SaveFileType::Worksheet:
        WriteWorksheetFile(table, name, "Kolmaro");
        return true;
    }
    return true;
}

} // namespace kolmaro
