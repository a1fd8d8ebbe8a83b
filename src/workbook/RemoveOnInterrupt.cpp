#include "workbook/RemoveOnInterrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>

namespace kolmaro::automation {

namespace {

// The signals that end a process by default without a core dump and that come from outside the
// save: kill, Ctrl-C, a closed terminal, a reader of the output that has gone.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
constexpr int kSlots = 64;

enum SlotState : int { kFree, kBeingWritten, kFile, kFolder };

// The handler reads these while anything else may be running, so nothing it touches is
// allocated, locked or moved: fixed slots whose state says when their path is complete.
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

Slot slots[kSlots];
// Set by the handler before it reads a slot; a slot is not written after that, so no path can
// change under the handler (both sides use sequentially consistent operations).
std::atomic<bool> ending{false};

// Registrations and the handlers' installation; never taken by the handler.
std::mutex registrationMutex;
int live = 0;
struct sigaction previous[std::size(kSignals)];
bool installed[std::size(kSignals)] = {};

// Removes the files in a folder and then the folder, with system calls alone (no allocation), as
// a signal handler may. Entries removed while the folder is read may hide others from the same
// pass, so it reads the folder again until a pass removes nothing (a few times at most, as a
// thread of the save may still be at work).
void EmptyAndRemove(const char* path) {
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        alignas(dirent64) char buffer[4096];
        for (int pass = 0, removed = true; removed && pass < 4; ++pass) {
            removed = false;
            lseek(folder, 0, SEEK_SET);
            for (ssize_t n; (n = getdents64(folder, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    if (entry->d_type != DT_DIR && unlinkat(folder, entry->d_name, 0) == 0)
                        removed = true;
                }
            }
        }
        close(folder);
    }
    rmdir(path);
}

void RemoveAndEnd(int signal) {
    ending.store(true);
    for (const Slot& slot : slots)
        if (slot.state.load() == kFile)
            unlink(slot.path);
    for (const Slot& slot : slots)
        if (slot.state.load() == kFolder)
            EmptyAndRemove(slot.path);
    // Installed only over the default action, which ends the process: that action again, and the
    // signal once more, delivered as soon as this handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
}

bool IsDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

bool IsOurs(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == RemoveAndEnd;
}

void Install() {
    struct sigaction ours {};
    ours.sa_handler = RemoveAndEnd;
    sigfillset(&ours.sa_mask);
    for (std::size_t k = 0; k < std::size(kSignals); ++k) {
        struct sigaction current {};
        installed[k] = sigaction(kSignals[k], nullptr, &current) == 0 && IsDefault(current) &&
                       sigaction(kSignals[k], &ours, &previous[k]) == 0;
    }
}

void Restore() {
    for (std::size_t k = 0; k < std::size(kSignals); ++k) {
        struct sigaction current {};
        // One installed since by someone else stays.
        if (installed[k] && sigaction(kSignals[k], nullptr, &current) == 0 && IsOurs(current))
            sigaction(kSignals[k], &previous[k], nullptr);
        installed[k] = false;
    }
}

} // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::string& path, Kind kind) {
    if (path.empty() || path.size() >= PATH_MAX)
        return;
    const std::lock_guard lock(registrationMutex);
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.state.load() != kFree)
            continue;
        slot.state.store(kBeingWritten);
        if (ending.load())
            return; // the process is about to end
        if (live++ == 0)
            Install();
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kind == Kind::File ? kFile : kFolder);
        slot_ = i;
        return;
    }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
    if (slot_ < 0)
        return;
    const std::lock_guard lock(registrationMutex);
    slots[slot_].state.store(kFree);
    if (--live == 0)
        Restore();
}

} // namespace kolmaro::automation
