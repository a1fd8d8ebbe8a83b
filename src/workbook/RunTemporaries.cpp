#include "workbook/RunTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace kolmaro::automation {

namespace {

constexpr std::string_view kFolderPrefix = "kolmaro-workbook-";
constexpr std::string_view kFileMark = ".kolmaro-";
// mkdtemp's letters, so that folders and files end alike.
constexpr std::string_view kRandomLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 6;

std::string Mark() {
    return std::to_string(getpid()) + "-";
}

// The process id in exactly "<pid>-XXXXXX", or 0.
pid_t MarkedProcess(std::string_view rest) {
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10 ||
        rest.size() != dash + 1 + kRandomLength || rest[0] == '0')
        return 0;
    long long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    if (pid > INT_MAX)
        return 0;
    for (const char c : rest.substr(dash + 1))
        if (kRandomLetters.find(c) == std::string_view::npos)
            return 0;
    return static_cast<pid_t>(pid);
}

// A process that cannot be signalled for lack of permission still runs.
bool HasEnded(pid_t pid) {
    return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

// The names in `folder`, read before anything is removed from it.
std::vector<std::string> EntryNames(DIR* dir) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    return names;
}

bool OwnedByUs(int folder, const std::string& name, mode_t type) {
    struct stat info {};
    return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           (info.st_mode & S_IFMT) == type && info.st_uid == geteuid();
}

template <typename Remove> void RemoveEnded(const std::string& folder, Remove remove) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    for (const std::string& name : EntryNames(dir))
        remove(dirfd(dir), name);
    closedir(dir);
}

} // namespace

std::string MakeRunFolder(const std::string& parent) {
    std::string pattern = parent + "/" + std::string(kFolderPrefix) + Mark() + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        return "";
    return pattern;
}

std::string CreateRunFileBeside(const std::string& target,
                                const std::function<void(const std::string&)>& claim) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, kRandomLetters.size() - 1);
    const std::string base = target + std::string(kFileMark) + Mark();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base;
        for (std::size_t i = 0; i < kRandomLength; ++i)
            candidate += kRandomLetters[letter(random)];
        if (claim)
            claim(candidate);
        // 0666 lets the process's umask decide, as for any file the program creates.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return "";
    }
    return "";
}

void RemoveEndedRunFolders(const std::string& parent) {
    RemoveEnded(parent, [](int dir, const std::string& name) {
        const std::string_view view(name);
        if (view.substr(0, kFolderPrefix.size()) != kFolderPrefix)
            return;
        const pid_t pid = MarkedProcess(view.substr(kFolderPrefix.size()));
        if (pid == 0 || !HasEnded(pid) || !OwnedByUs(dir, name, S_IFDIR))
            return;
        // What a run keeps in its folder is files only; a folder in it keeps it.
        DIR* folder = fdopendir(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (!folder)
            return;
        for (const std::string& entry : EntryNames(folder))
            if (!OwnedByUs(dirfd(folder), entry, S_IFDIR))
                unlinkat(dirfd(folder), entry.c_str(), 0);
        closedir(folder);
        unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    });
}

void RemoveEndedRunFiles(const std::string& folder) {
    RemoveEnded(folder, [](int dir, const std::string& name) {
        const auto mark = name.rfind(kFileMark);
        if (mark == 0 || mark == std::string::npos)
            return;
        const pid_t pid = MarkedProcess(std::string_view(name).substr(mark + kFileMark.size()));
        if (pid == 0 || !HasEnded(pid) || !OwnedByUs(dir, name, S_IFREG))
            return;
        unlinkat(dir, name.c_str(), 0);
    });
}

} // namespace kolmaro::automation
