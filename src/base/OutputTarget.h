#pragma once
#include <string>

namespace kolmaro {

// How an output file name can be written.
enum class OutputTargetKind {
    // A regular file, or nothing yet: written beside it and renamed over it once complete.
    Replaceable,
    // A character device, a FIFO, or a process's open stream such as /dev/stdout or /dev/fd/N:
    // written in place, since nothing can be renamed over it.
    Stream,
    // Nothing that can take a report (a folder, a socket, a block device): refused.
    Refused,
};

struct OutputTarget {
    OutputTargetKind kind = OutputTargetKind::Replaceable;
    // Why a refused target cannot be written, for the message "Cannot create file NAME: WHY".
    std::string problem;
    // For a stream of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N), its descriptor.
    int descriptor = -1;
};

// What `path` names now. A name whose folder does not exist is Replaceable: creating it there
// fails later with the system's reason.
OutputTarget ClassifyOutputTarget(const std::string& path);

// Opens a Stream target for writing in place. A stream of this process is written through a copy
// of its descriptor, so the bytes go where the stream stands (after what a file opened to append
// holds); a FIFO waits for its reader. Returns the new descriptor, or -1 with errno set.
int OpenOutputStream(const std::string& path, const OutputTarget& target);

} // namespace kolmaro
