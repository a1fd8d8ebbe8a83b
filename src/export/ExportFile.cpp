#include "export/ExportFile.h"

#include <QSaveFile>
#include <QString>

namespace kolmaro {

void WriteToDevice(QIODevice& device, std::string_view bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (size != 0 && device.write(bytes.data(), size) != size)
        throw EExportWriteError(device.errorString().toStdString());
}

bool WriteFileAtomically(const std::string& fileName,
                         const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(QString::fromStdString(fileName));
    // Writing in place would lose the old file on a failure; a folder where no temporary file
    // can be made is a file that cannot be created.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportGridError("Cannot create file " + fileName);
    const auto writeError = [&](const std::string& reason) {
        return EReportGridError("Cannot write file " + fileName + ": " + reason);
    };
    try {
        if (!write(file)) {
            file.cancelWriting();
            return false;
        }
    } catch (const EExportWriteError& e) {
        // The QSaveFile removes its temporary file when it goes out of scope uncommitted.
        throw writeError(e.Reason());
    }
    if (!file.commit())
        throw writeError(file.errorString().toStdString());
    return true;
}

} // namespace kolmaro
