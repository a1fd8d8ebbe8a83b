#include "directory/PagedRecords.h"

#include <algorithm>

#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"

namespace kolmaro {
namespace {
constexpr int kUserInfoLevel = 3;
} // namespace

// A page read on the directory thread, which writes `records` until its call has ended.
struct PagedRecords::Page {
    std::size_t first = 0;
    std::string server;
    bool groups = false;
    std::vector<UserRecord> records;
    std::shared_ptr<PendingCall> call;
};

PagedRecords::~PagedRecords() {
    if (ahead_)
        thread_->Abandon(*ahead_->call);
}

const UserRecord* PagedRecords::RecordOf(int i) const {
    const auto index = static_cast<std::size_t>(i - 1);
    if (index < first_ || index >= first_ + page_.size())
        return nullptr;
    return &page_[index - first_];
}

std::vector<std::string> PagedRecords::PageMembers(std::size_t first) const {
    const std::size_t count = std::min(kPageSize, members_.size() - first);
    const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(first);
    return {begin, begin + static_cast<std::ptrdiff_t>(count)};
}

void PagedRecords::ReadAhead(std::size_t first, bool groups) {
    if (thread_ == nullptr || first >= members_.size())
        return;
    auto page = std::make_shared<Page>();
    page->first = first;
    page->server = server_;
    page->groups = groups;
    page->call = thread_->Start([page, users = PageMembers(first)](NetApi& api) {
        return api.UserGetInfoInBulk(page->server, users, page->groups, page->records);
    });
    ahead_ = std::move(page);
}

std::vector<UserRecord> PagedRecords::ReadPage(std::size_t first, bool groups) {
    std::vector<UserRecord> records;
    if (ahead_ && ahead_->first == first && ahead_->server == server_ &&
        (ahead_->groups || !groups)) {
        const std::shared_ptr<Page> page = std::move(ahead_);
        directory_.Check(thread_->Wait(*page->call));
        records = std::move(page->records);
    } else {
        if (ahead_)
            thread_->Abandon(*ahead_->call);
        ahead_.reset();
        directory_.Check(
            directory_.Api().UserGetInfoInBulk(server_, PageMembers(first), groups, records));
    }
    return records;
}

UserInfo3 PagedRecords::UserInfo(int i, const ReportControls& controls) {
    const std::string& user = members_[static_cast<std::size_t>(i - 1)];
    if (!controls.DomainMode())
        return directory_.GetServerUserInfo(kUserInfoLevel, user);
    if (RecordOf(i) == nullptr || server_ != directory_.DCName) {
        const auto first = static_cast<std::size_t>(i - 1);
        // The group lists come with the page when the columns are shown as it is read.
        const bool groups = controls.GetGlobalGroups() || controls.GetLocalGroups();
        page_.clear();
        server_ = directory_.DCName;
        std::vector<UserRecord> records = ReadPage(first, groups);
        if (records.size() != std::min(kPageSize, members_.size() - first))
            directory_.Check(net_status::InvalidParameter);
        page_ = std::move(records);
        first_ = first;
        ReadAhead(first + page_.size(), groups);
    }
    const UserRecord& record = *RecordOf(i);
    directory_.Check(record.status);
    return record.info;
}

std::vector<std::string> PagedRecords::GlobalGroups(int i) {
    if (const UserRecord* r = RecordOf(i); r != nullptr && r->groupsRead)
        return r->globalGroups;
    return directory_.GetUserGlobalGroups(members_[static_cast<std::size_t>(i - 1)]);
}

std::vector<std::string> PagedRecords::LocalGroups(int i) {
    if (const UserRecord* r = RecordOf(i); r != nullptr && r->groupsRead)
        return r->localGroups;
    return directory_.GetUserLocalGroups(members_[static_cast<std::size_t>(i - 1)]);
}

} // namespace kolmaro
