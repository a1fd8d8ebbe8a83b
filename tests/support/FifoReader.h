#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kolmaro::test {

// Reads all that is written into a FIFO (made unless there), on a thread of its own, while the
// code under test writes into it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : path_(path) {
        mkfifo(path.c_str(), 0600);
        // Holds the FIFO itself: a writer that never comes, or that renames a file over it,
        // would leave the reader waiting for ever.
        fifo_ = open(path.c_str(), O_PATH);
        thread_ = std::thread([this, path] {
            const int fd = open(path.c_str(), O_RDONLY);
            char block[65536];
            for (ssize_t n; fd >= 0 && (n = read(fd, block, sizeof block)) > 0;)
                bytes_.append(block, static_cast<std::size_t>(n));
            if (fd >= 0)
                close(fd);
            done_ = true;
        });
    }
    ~FifoReader() { Bytes(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Once the writer is done: everything it wrote.
    const std::string& Bytes() {
        const std::string self = fifo_ >= 0 ? "/proc/self/fd/" + std::to_string(fifo_) : path_;
        while (!done_) {
            const int fd = open(self.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (thread_.joinable())
            thread_.join();
        if (fifo_ >= 0)
            close(fifo_);
        fifo_ = -1;
        return bytes_;
    }

private:
    std::string path_;
    int fifo_ = -1;
    std::atomic<bool> done_ = false;
    std::string bytes_;
    std::thread thread_;
};

} // namespace kolmaro::test
