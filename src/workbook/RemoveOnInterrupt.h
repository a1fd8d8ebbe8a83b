#pragma once
#include <string>

namespace kolmaro::automation {

// Keeps a temporary path of a save from outliving the process. Should SIGTERM, SIGINT, SIGHUP or
// SIGPIPE end the process while one of these lives, every path so kept is removed (files first,
// then folders, with the files in them) and the signal then ends the process as it would have. A
// signal the process ignores or handles itself is left to that; the handling found is back once
// none lives.
class RemoveOnInterrupt {
public:
    enum class Kind { File, Folder };

    // A path longer than the system's limit for one is not kept.
    RemoveOnInterrupt(const std::string& path, Kind kind);
    // The path is the owner's again, to remove or keep.
    ~RemoveOnInterrupt();
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

private:
    int slot_ = -1;
};

} // namespace kolmaro::automation
