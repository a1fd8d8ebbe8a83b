#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "directory/DirectoryAccess.h"
#include "netapi/DirectoryThread.h"

namespace kolmaro {

class ReportControls;

// The calls of a report run for the members after the one it handles, started early on the
// directory thread so that they wait for the server together: each member's account record, and
// its group lists when those columns are shown and the filter (as set when the calls start) shows
// the member. The run takes the results in member order and decides with the controls as they
// are then; a result it cannot use (the mode changed meanwhile) is fetched again as usual.
// Whatever is still under way when the reader goes is abandoned.
class ReadAhead {
public:
    // How many members' calls may be under way at once.
    static constexpr int kDepth = DirectoryThread::kMaxInFlight;

    // `unnamed` marks the members known by their SID only, which have no calls to make.
    ReadAhead(DirectoryThread& thread, DirectoryAccess& directory,
              const std::vector<std::string>& members, const std::vector<bool>& unnamed)
        : thread_(thread), directory_(directory), members_(members), unnamed_(unnamed) {}
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts the calls of members up to `last` (1-based), at most kDepth ahead of `current`.
    void StartUpTo(int current, const ReportControls& controls);

    // The account record of member `i` (1-based, the next named one in order), as the directory
    // routine answers it: raises ENTException on failure, ECallStopped when stopped.
    UserInfo3 UserInfo(int i, const ReportControls& controls);
    // The member's groups; fetched now unless read ahead.
    std::vector<std::string> GlobalGroups(int i);
    std::vector<std::string> LocalGroups(int i);

private:
    struct Member;

    DirectoryThread& thread_;
    DirectoryAccess& directory_;
    const std::vector<std::string>& members_;
    const std::vector<bool>& unnamed_;
    std::deque<std::shared_ptr<Member>> ahead_; // members started and not yet taken
    std::shared_ptr<Member> current_;
    int started_ = 0;
};

} // namespace kolmaro
