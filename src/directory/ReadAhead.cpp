#include "directory/ReadAhead.h"

#include "directory/UserReport.h"

namespace kolmaro {
namespace {
constexpr int kUserInfoLevel = 3;
constexpr int kListLevel = 0;
constexpr std::uint32_t kDirectMembershipsOnly = 0;
} // namespace

struct ReadAhead::Member {
    int index = 0;
    bool domainMode = true;
    std::string server;
    std::shared_ptr<PendingCall> call;
    // Written by the directory thread until the call has ended.
    NetStatus infoStatus = net_status::Success;
    UserInfo3 info;
    bool globalRead = false, localRead = false;
    NetStatus globalStatus = net_status::Success, localStatus = net_status::Success;
    std::vector<std::string> global, local;
};

ReadAhead::~ReadAhead() {
    for (const auto& m : ahead_)
        thread_.Abandon(*m->call);
}

void ReadAhead::StartUpTo(int current, const ReportControls& controls) {
    const int last = std::min<int>(static_cast<int>(members_.size()), current + kDepth - 1);
    while (started_ < last) {
        if (unnamed_[static_cast<std::size_t>(started_)]) {
            ++started_;
            continue;
        }
        auto m = std::make_shared<Member>();
        m->index = ++started_;
        m->domainMode = controls.DomainMode();
        m->server = m->domainMode ? directory_.DCName : directory_.QueryTarget;
        // What decides the group calls, as the controls read now; the row itself is decided
        // with the controls as they are when it is written.
        FixedReportControls now;
        now.filter = controls.Filter();
        now.passwordAttempts = controls.PasswordAttempts();
        now.minPasswordAge = controls.MinPasswordAge();
        const bool global = m->domainMode && controls.GetGlobalGroups();
        const bool local = m->domainMode && controls.GetLocalGroups();
        const std::string user = members_[static_cast<std::size_t>(m->index - 1)];
        m->call = thread_.Start([m, user, now, global, local](NetApi& api) {
            m->infoStatus = api.UserGetInfo(m->server, user, kUserInfoLevel, m->info);
            if (m->infoStatus != net_status::Success || !PassesFilter(m->info, now))
                return m->infoStatus;
            if (global) {
                m->globalStatus = api.UserGetGroups(m->server, user, kListLevel, m->global);
                m->globalRead = true;
            }
            if (local) {
                m->localStatus = api.UserGetLocalGroups(m->server, user, kListLevel,
                                                        kDirectMembershipsOnly, m->local);
                m->localRead = true;
            }
            return m->infoStatus;
        });
        ahead_.push_back(std::move(m));
    }
}

UserInfo3 ReadAhead::UserInfo(int i, const ReportControls& controls) {
    StartUpTo(i, controls);
    current_ = std::move(ahead_.front());
    ahead_.pop_front();
    const bool domainMode = controls.DomainMode();
    const std::string& user = members_[static_cast<std::size_t>(i - 1)];
    const std::string& server = domainMode ? directory_.DCName : directory_.QueryTarget;
    if (current_->index != i || current_->domainMode != domainMode || current_->server != server) {
        thread_.Abandon(*current_->call);
        current_.reset();
        return domainMode ? directory_.GetDomainUserInfo(kUserInfoLevel, user)
                          : directory_.GetServerUserInfo(kUserInfoLevel, user);
    }
    directory_.Check(thread_.Wait(*current_->call));
    return current_->info;
}

std::vector<std::string> ReadAhead::GlobalGroups(int i) {
    if (current_ && current_->index == i && current_->globalRead) {
        directory_.Check(current_->globalStatus);
        return current_->global;
    }
    return directory_.GetUserGlobalGroups(members_[static_cast<std::size_t>(i - 1)]);
}

std::vector<std::string> ReadAhead::LocalGroups(int i) {
    if (current_ && current_->index == i && current_->localRead) {
        directory_.Check(current_->localStatus);
        return current_->local;
    }
    return directory_.GetUserLocalGroups(members_[static_cast<std::size_t>(i - 1)]);
}

} // namespace kolmaro
