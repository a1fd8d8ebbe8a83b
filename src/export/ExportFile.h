#pragma once
#include <QFile>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/OutputTarget.h"
#include "table/EReportGridError.h"

class QIODevice;

namespace kolmaro {

// Told after each row a writer has finished, with the rows done and the rows in all; answering
// false asks the writer to stop, and a file being written is then left as it was.
using ExportProgress = std::function<bool(int rowsDone, int rowCount)>;

// A device refused bytes; carries the device's reason.
class EExportWriteError : public EReportGridError {
public:
    explicit EExportWriteError(const std::string& reason)
        : EReportGridError("Cannot write the report: " + reason), reason_(reason) {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// Writes all of `bytes` to `device`; raises EExportWriteError when it takes less.
void WriteToDevice(QIODevice& device, std::string_view bytes);

// Why the last write to `device` failed, when errno was cleared before it: the device's reason,
// or the system's ("No space left on device") where Qt has none, as when a write took part.
std::string WriteFailureReason(const QIODevice& device);

// A Stream target (ClassifyOutputTarget) opened to be written in place, unbuffered so that every
// failed write shows where it happens. Nothing is created, renamed or replaced, so nothing
// written can be taken back either.
class InPlaceFile {
public:
    InPlaceFile(const std::string& fileName, const OutputTarget& target);
    ~InPlaceFile();
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    bool IsOpen() const { return handle_ >= 0; }
    // Why it could not be opened: the system's reason.
    const std::string& Problem() const { return problem_; }
    QIODevice& Device() { return file_; }
    // Closes it; raises EExportWriteError with the system's reason when the last bytes were
    // refused.
    void Close();

private:
    QFile file_;
    int handle_ = -1;
    std::string problem_;
};

// Runs `write` on an opened InPlaceFile and closes it; raises EReportGridError with "Cannot write
// file NAME: REASON" when writing fails. Returns what `write` answered.
bool WriteInPlace(InPlaceFile& file, const std::string& fileName,
                  const std::function<bool(QIODevice&)>& write);

// Starts putting the bytes written so far to a file on the disk while the writer goes on, so that
// the sync that ends the save has less left to wait for. Does nothing for other devices.
class EarlyWriteBack {
public:
    explicit EarlyWriteBack(QIODevice& device);
    // `bytes` more were written.
    void Written(std::size_t bytes);

private:
    int handle_ = -1;
    long long offset_ = 0;
};

// Writes a file through a temporary file in the same folder, which replaces `fileName` only once
// `write` has returned true and every byte is on disk. When `write` answers false or anything
// fails, the old file is untouched and no temporary file is left. Raises EReportGridError with
// "Cannot create file NAME" when the file cannot be created, and "Cannot write file NAME: REASON"
// when writing it fails. Returns whether the file was replaced.
// A character device, a FIFO or a stream such as /dev/stdout is written in place instead, as far
// as `write` went; one that cannot be opened, and a name that can take no report (a folder, a
// socket), raise "Cannot create file NAME: REASON".
bool WriteFileAtomically(const std::string& fileName, const std::function<bool(QIODevice&)>& write);

} // namespace kolmaro
