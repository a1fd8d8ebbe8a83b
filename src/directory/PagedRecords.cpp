#include "directory/PagedRecords.h"

#include <algorithm>

#include "directory/UserReport.h"

namespace kolmaro {
namespace {
constexpr int kUserInfoLevel = 3;
} // namespace

const UserRecord* PagedRecords::RecordOf(int i) const {
    const auto index = static_cast<std::size_t>(i - 1);
    if (index < first_ || index >= first_ + page_.size())
        return nullptr;
    return &page_[index - first_];
}

UserInfo3 PagedRecords::UserInfo(int i, const ReportControls& controls) {
    const std::string& user = members_[static_cast<std::size_t>(i - 1)];
    if (!controls.DomainMode())
        return directory_.GetServerUserInfo(kUserInfoLevel, user);
    if (RecordOf(i) == nullptr || server_ != directory_.DCName) {
        const auto first = static_cast<std::size_t>(i - 1);
        const std::size_t count = std::min(kPageSize, members_.size() - first);
        const std::vector<std::string> users(members_.begin() + static_cast<std::ptrdiff_t>(first),
                                             members_.begin() +
                                                 static_cast<std::ptrdiff_t>(first + count));
        // The group lists come with the page when the columns are shown as it is read.
        const bool groups = controls.GetGlobalGroups() || controls.GetLocalGroups();
        page_.clear();
        server_ = directory_.DCName;
        std::vector<UserRecord> records;
        directory_.Check(directory_.Api().UserGetInfoInBulk(server_, users, groups, records));
        if (records.size() != users.size())
            directory_.Check(net_status::InvalidParameter);
        page_ = std::move(records);
        first_ = first;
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
