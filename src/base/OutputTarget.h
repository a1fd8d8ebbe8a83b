#pragma once
#include <string>

namespace kolmaro {

// How an output file name can be written.
enum class OutputTargetKind {
    // A regular file, or nothing yet: written beside it and renamed over it once complete.
    Replaceable,
    // A character device, a FIFO, or a stream of this process such as /dev/stdout: written in
    // place, since nothing can be renamed over it.
    Stream,
    // Nothing that can take a report (a folder, a socket, a block device): refused.
    Refused,
};

struct OutputTarget {
    OutputTargetKind kind = OutputTargetKind::Replaceable;
    // Why a refused target cannot be written, for the message "Cannot create file NAME: WHY".
    std::string problem;
};

// What `path` names now. A name whose folder does not exist is Replaceable: creating it there
// fails later with the system's reason.
OutputTarget ClassifyOutputTarget(const std::string& path);

} // namespace kolmaro
