#include "export/SaveAsCommand.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "base/OutputTarget.h"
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

QString CompletedName(const QString& fileName, SaveFileType type) {
    const auto withExtension = [&](const QString& extension) {
        return fileName.endsWith(extension, Qt::CaseInsensitive) ? fileName : fileName + extension;
    };
    switch (type) {
    case SaveFileType::Html:
        return CompletedHtmlName(fileName);
    case SaveFileType::Csv:
        return withExtension(QStringLiteral(".csv"));
    case SaveFileType::Worksheet:
        return withExtension(QStringLiteral(".xlsx"));
    }
    return fileName;
}

SaveAsCommand::SaveAsCommand(QWidget* parent) : parent_(parent) {
    SaveDialog = new QFileDialog(parent);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    // The name is completed for the type chosen once the dialog has closed, and the question
    // whether to replace a file is asked then, once, about the name that is written: a dialog's
    // own default extension would be the one of the type chosen before.
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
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
        const QString typed = SaveDialog->selectedFiles().front();
        // A device, a FIFO or a stream that is there is meant as it is named.
        const bool stream =
            ClassifyOutputTarget(typed.toStdString()).kind != OutputTargetKind::Replaceable;
        target.fileName = stream ? typed : CompletedName(typed, target.type);
        if (QFileInfo::exists(target.fileName)) {
            const auto answer = QMessageBox::warning(
                parent_, SaveDialog->windowTitle(),
                QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                    .arg(QFileInfo(target.fileName).fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                SaveDialog->selectFile(typed);
                continue;
            }
        }
        SaveDialog->selectFile(target.fileName);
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
