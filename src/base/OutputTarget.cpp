#include "base/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace kolmaro {

namespace {

// A descriptor a name stands for: the name lies in a process's descriptor folder, /proc/PID/fd
// or /proc/PID/task/TID/fd, reached straight or through links (/dev/stdout -> /proc/self/fd/1,
// /dev/fd -> /proc/self/fd).
struct NamedDescriptor {
    bool found = false;
    bool ours = false;
    int number = -1;
};

// `text` as a small decimal number, or -1.
long SmallNumber(std::string_view text) {
    if (text.empty() || text.size() > 9)
        return -1;
    long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The process whose descriptor folder `folder` (a resolved path) is, or -1.
long DescriptorFolderOwner(std::string_view folder) {
    constexpr std::string_view proc = "/proc/";
    if (!folder.starts_with(proc) || !folder.ends_with("/fd"))
        return -1;
    folder = folder.substr(proc.size(), folder.size() - proc.size() - 3);
    const auto slash = folder.find('/');
    const long pid = SmallNumber(folder.substr(0, slash));
    if (slash == std::string_view::npos)
        return pid;
    const std::string_view rest = folder.substr(slash);
    constexpr std::string_view task = "/task/";
    if (!rest.starts_with(task) || SmallNumber(rest.substr(task.size())) < 0)
        return -1;
    return pid;
}

std::string ResolvedFolder(const std::string& folder) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : std::string();
}

NamedDescriptor DescriptorNamedBy(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40 && !current.empty(); ++hops) {
        const auto slash = current.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : current.substr(0, slash);
        const long number =
            SmallNumber(slash == std::string::npos ? current : current.substr(slash + 1));
        const long owner = DescriptorFolderOwner(ResolvedFolder(folder));
        if (owner >= 0 && number >= 0)
            return {true, owner == static_cast<long>(getpid()), static_cast<int>(number)};
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return {};
        char target[4096];
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return {};
        std::string next(target, static_cast<std::size_t>(n));
        if (next[0] != '/' && slash != std::string::npos)
            next = current.substr(0, slash + 1) + next;
        current = next;
    }
    return {};
}

OutputTarget Refused(std::string problem) {
    return {OutputTargetKind::Refused, std::move(problem), -1};
}

// What a file of type `mode` can take, whatever its name.
OutputTarget ByType(mode_t mode) {
    if (S_ISCHR(mode) || S_ISFIFO(mode))
        return {OutputTargetKind::Stream, {}, -1};
    if (S_ISDIR(mode))
        return Refused(std::strerror(EISDIR));
    if (!S_ISREG(mode))
        return Refused("not a file or a stream that can be written");
    return {OutputTargetKind::Replaceable, {}, -1};
}

constexpr const char* kNotOpen = "the stream it names is not open";

} // namespace

OutputTarget ClassifyOutputTarget(const std::string& path) {
    const NamedDescriptor named = DescriptorNamedBy(path);
    struct stat st {};
    if (named.ours) {
        // A copy of the descriptor takes anything it was opened to take, a socket included.
        if (fstat(named.number, &st) != 0)
            return Refused(kNotOpen);
        if (S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))
            return ByType(st.st_mode);
        return {OutputTargetKind::Stream, {}, named.number};
    }
    if (stat(path.c_str(), &st) != 0)
        return named.found ? Refused(kNotOpen) : OutputTarget{};
    OutputTarget target = ByType(st.st_mode);
    // Another process's stream is opened anew; nothing can be renamed over it either.
    if (named.found && target.kind == OutputTargetKind::Replaceable)
        target.kind = OutputTargetKind::Stream;
    return target;
}

int OpenOutputStream(const std::string& path, const OutputTarget& target) {
    int fd = -1;
    do {
        fd = target.descriptor >= 0 ? fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0)
                                    : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace kolmaro
