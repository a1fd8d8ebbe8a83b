#include "export/ExportFile.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace kolmaro {

namespace {

// Why the last write or flush of `device` failed. Qt gives no reason when the system took only
// part of a block, which is how a disk that fills up first shows; the system's reason for the
// write that took nothing after it is then still in errno.
std::string FailureReason(const QIODevice& device) {
    const int systemError = errno;
    const QString reason = device.errorString();
    if (reason == QFile().errorString() && systemError != 0)
        return std::strerror(systemError);
    return reason.toStdString();
}

} // namespace

void WriteToDevice(QIODevice& device, std::string_view bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    errno = 0;
    if (size != 0 && device.write(bytes.data(), size) != size)
        throw EExportWriteError(FailureReason(device));
}

EarlyWriteBack::EarlyWriteBack(QIODevice& device) {
    if (const auto* file = qobject_cast<QFileDevice*>(&device))
        handle_ = file->handle();
}

void EarlyWriteBack::Written(std::size_t bytes) {
    if (handle_ < 0 || bytes == 0)
        return;
    // Only a hint: a failure here shows again, with its reason, where the save syncs.
    ::sync_file_range(handle_, offset_, static_cast<off64_t>(bytes), SYNC_FILE_RANGE_WRITE);
    offset_ += static_cast<long long>(bytes);
}

bool WriteFileAtomically(const std::string& fileName,
                         const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(QString::fromStdString(fileName));
    // Writing in place would lose the old file on a failure; a folder where no temporary file
    // can be made is a file that cannot be created.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that every failed write shows where it happens: QSaveFile commits a file
    // whose buffered tail could not be flushed. The writers hand over large pieces anyway.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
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
    errno = 0;
    if (!file.commit())
        throw writeError(FailureReason(file));
    return true;
}

} // namespace kolmaro
