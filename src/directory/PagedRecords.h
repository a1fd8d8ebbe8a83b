#pragma once
#include <memory>
#include <string>
#include <vector>

#include "directory/DirectoryAccess.h"

namespace kolmaro {

class DirectoryThread;
class ReportControls;

// The records of a report run whose members were listed in bulk
// (DirectoryAccess::GetGlobalGroupMembersForReport), read a page of members at a time with one
// call each, so the run holds one page of records however large the group. On the directory
// thread the next page is read while the run handles the current one: two pages at most, and
// the link's round trips overlap the rows' writing. The run takes them in member order and
// decides with the controls as they are then; a record it cannot use (the mode changed, or the
// group columns were switched on after their page was read) is fetched as usual.
class PagedRecords {
public:
    // Members per call. The backend asks for them in several searches at once, so a call costs
    // about one round trip and the controller's time for each search; a larger page would spare
    // round trips but hold more records.
    static constexpr std::size_t kPageSize = 500;

    // With `thread` (the directory's calls go through it), pages are read ahead.
    PagedRecords(DirectoryAccess& directory, const std::vector<std::string>& members,
                 DirectoryThread* thread = nullptr)
        : directory_(directory), members_(members), thread_(thread) {}
    // Abandons the page under way.
    ~PagedRecords();
    PagedRecords(const PagedRecords&) = delete;
    PagedRecords& operator=(const PagedRecords&) = delete;

    // The account record of member `i` (1-based, in order), as the directory routine answers it:
    // raises ENTException on failure, ECallStopped when stopped.
    UserInfo3 UserInfo(int i, const ReportControls& controls);
    // The member's groups, from its page when that read them.
    std::vector<std::string> GlobalGroups(int i);
    std::vector<std::string> LocalGroups(int i);

private:
    struct Page;

    const UserRecord* RecordOf(int i) const;
    // The page from member index `first` on, with the group lists when `groups`: the one read
    // ahead when it fits, else read now.
    std::vector<UserRecord> ReadPage(std::size_t first, bool groups);
    // Starts reading the page from member index `first` on, if there is one.
    void ReadAhead(std::size_t first, bool groups);
    std::vector<std::string> PageMembers(std::size_t first) const;

    DirectoryAccess& directory_;
    const std::vector<std::string>& members_;
    DirectoryThread* thread_;
    std::string server_;
    std::size_t first_ = 0; // the index of the page's first member
    std::vector<UserRecord> page_;
    std::shared_ptr<Page> ahead_; // the next page, under way
};

// What the status line adds to its last text when the records were read in bulk over LDAP.
inline const std::string kReadOverLdapText = "read over LDAP";

} // namespace kolmaro
