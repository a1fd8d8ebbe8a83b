#include "base/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kolmaro {

namespace {

// A link into /proc (such as /dev/stdout -> /proc/self/fd/1) names an open stream of this
// process: renaming over it would replace the link, not write to what it stands for.
bool IsLinkToProcessStream(const std::string& path) {
    char target[4096];
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return false;
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return false;
        target[n] = '\0';
        std::string next(target);
        if (next.rfind("/proc/", 0) == 0 || next.rfind("/dev/fd/", 0) == 0)
            return true;
        if (next[0] != '/') {
            const auto slash = current.rfind('/');
            next =
                (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        }
        current = next;
    }
    return false;
}

} // namespace

OutputTarget ClassifyOutputTarget(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (IsLinkToProcessStream(path))
            return {OutputTargetKind::Refused, "the stream it names is not open"};
        return {OutputTargetKind::Replaceable, {}};
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return {OutputTargetKind::Stream, {}};
    if (S_ISDIR(st.st_mode))
        return {OutputTargetKind::Refused, std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode))
        return {OutputTargetKind::Refused, "not a file or a stream that can be written"};
    if (IsLinkToProcessStream(path))
        return {OutputTargetKind::Stream, {}};
    return {OutputTargetKind::Replaceable, {}};
}

} // namespace kolmaro
