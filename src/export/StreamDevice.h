#pragma once
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace kolmaro {

// A write-only device onto a std::ostream, so the writers can write to standard output.
class StreamDevice final : public QIODevice {
public:
    explicit StreamDevice(std::ostream& out) : out_(out) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        out_.write(data, static_cast<std::streamsize>(len));
        if (!out_) {
            // The system's reason for the refused write ("No space left on device"), when the
            // caller cleared errno before writing.
            setErrorString(errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                      : QStringLiteral("the stream refused the bytes"));
            return -1;
        }
        return len;
    }

private:
    std::ostream& out_;
};

} // namespace kolmaro
