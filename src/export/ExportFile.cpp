#include "export/ExportFile.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kolmaro {

// Qt gives no reason when the system took only part of a block, which is how a disk that fills
// up first shows; the system's reason for the write that took nothing after it is then still in
// errno.
std::string WriteFailureReason(const QIODevice& device) {
    const int systemError = errno;
    const QString reason = device.errorString();
    if (reason == QFile().errorString() && systemError != 0)
        return std::strerror(systemError);
    return reason.toStdString();
}

void WriteToDevice(QIODevice& device, std::string_view bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    errno = 0;
    if (size != 0 && device.write(bytes.data(), size) != size)
        throw EExportWriteError(WriteFailureReason(device));
}

InPlaceFile::InPlaceFile(const std::string& fileName, const OutputTarget& target) {
    handle_ = OpenOutputStream(fileName, target);
    if (handle_ < 0) {
        problem_ = std::strerror(errno);
        return;
    }
    if (!file_.open(handle_, QIODevice::WriteOnly | QIODevice::Unbuffered,
                    QFileDevice::DontCloseHandle)) {
        problem_ = file_.errorString().toStdString();
        ::close(handle_);
        handle_ = -1;
    }
}

InPlaceFile::~InPlaceFile() {
    if (handle_ >= 0) {
        file_.close();
        ::close(handle_);
    }
}

void InPlaceFile::Close() {
    file_.close();
    const int handle = handle_;
    handle_ = -1;
    // A file on a network share may report the failure of its last writes only here.
    if (handle >= 0 && ::close(handle) != 0 && errno != EINTR)
        throw EExportWriteError(std::strerror(errno));
}

bool WriteInPlace(InPlaceFile& file, const std::string& fileName,
                  const std::function<bool(QIODevice&)>& write) {
    try {
        const bool complete = write(file.Device());
        file.Close();
        return complete;
    } catch (const EExportWriteError& e) {
        throw EReportGridError("Cannot write file " + fileName + ": " + e.Reason());
    }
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
    const OutputTarget target = ClassifyOutputTarget(fileName);
    if (target.kind == OutputTargetKind::Refused)
        throw EReportGridError("Cannot create file " + fileName + ": " + target.problem);
    if (target.kind == OutputTargetKind::Stream) {
        InPlaceFile stream(fileName, target);
        if (!stream.IsOpen())
            throw EReportGridError("Cannot create file " + fileName + ": " + stream.Problem());
        return WriteInPlace(stream, fileName, write);
    }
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
        throw writeError(WriteFailureReason(file));
    return true;
}

} // namespace kolmaro
