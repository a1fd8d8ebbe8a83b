#pragma once
#include <memory>
#include <utility>

#include "netapi/NetApi.h"

namespace kolmaro {

// A directory that passes every call to the one it wraps: the base of decorators, which
// override only the calls they change.
class ForwardingDirectory : public NetApi {
public:
    explicit ForwardingDirectory(std::unique_ptr<NetApi> inner)
        : owned_(std::move(inner)), inner_(owned_.get()) {}
    // Wraps a directory that someone else owns and keeps alive for this one's life.
    explicit ForwardingDirectory(NetApi& inner) : inner_(&inner) {}

    NetStatus GroupEnum(const std::string& server, int level,
                        std::vector<std::string>& groups) override {
        return inner_->GroupEnum(server, level, groups);
    }
    NetStatus LocalGroupEnum(const std::string& server, int level,
                             std::vector<std::string>& groups) override {
        return inner_->LocalGroupEnum(server, level, groups);
    }
    NetStatus GroupGetUsers(const std::string& server, const std::string& group, int level,
                            std::vector<std::string>& users) override {
        return inner_->GroupGetUsers(server, group, level, users);
    }
    NetStatus GroupGetMemberGroups(const std::string& server, const std::string& group, int level,
                                   std::vector<AccountName>& groups) override {
        return inner_->GroupGetMemberGroups(server, group, level, groups);
    }
    NetStatus LocalGroupGetMembers(const std::string& server, const std::string& group, int level,
                                   std::vector<Sid>& members) override {
        return inner_->LocalGroupGetMembers(server, group, level, members);
    }
    NetStatus UserGetInfo(const std::string& server, const std::string& user, int level,
                          UserInfo3& info) override {
        return inner_->UserGetInfo(server, user, level, info);
    }
    NetStatus UserGetGroups(const std::string& server, const std::string& user, int level,
                            std::vector<std::string>& groups) override {
        return inner_->UserGetGroups(server, user, level, groups);
    }
    NetStatus UserGetLocalGroups(const std::string& server, const std::string& user, int level,
                                 std::uint32_t flags, std::vector<std::string>& groups) override {
        return inner_->UserGetLocalGroups(server, user, level, flags, groups);
    }
    NetStatus GetDCName(const std::string& server, const std::string& domain,
                        std::string& dcName) override {
        return inner_->GetDCName(server, domain, dcName);
    }
    NetStatus LookupAccountSid(const std::string& systemName, const Sid& sid,
                               AccountName& name) override {
        return inner_->LookupAccountSid(systemName, sid, name);
    }
    NetStatus GetPrimaryDomainInfo(const std::string& server, PrimaryDomainInfo& info) override {
        return inner_->GetPrimaryDomainInfo(server, info);
    }

    NetStatus PrimaryGroupStatus() const override { return inner_->PrimaryGroupStatus(); }

    NetStatus GetDomainControllers(const std::string& server,
                                   std::vector<DomainController>& controllers) override {
        return inner_->GetDomainControllers(server, controllers);
    }

    NetStatus GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                  bool required, std::vector<std::string>& users) override {
        return inner_->GroupGetUsersInBulk(server, group, required, users);
    }
    NetStatus UserGetInfoInBulk(const std::string& server, const std::vector<std::string>& users,
                                bool groups, std::vector<UserRecord>& records) override {
        return inner_->UserGetInfoInBulk(server, users, groups, records);
    }
    NetStatus GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                   bool required, std::vector<GroupListing>& listings) override {
        return inner_->GroupGetNestedInBulk(server, group, required, listings);
    }
    NetStatus UserGetControllerFieldsInBulk(const std::string& server,
                                            const std::vector<std::string>& users,
                                            std::vector<UserRecord>& records) override {
        return inner_->UserGetControllerFieldsInBulk(server, users, records);
    }

    NetApi& Inner() { return *inner_; }

private:
    std::unique_ptr<NetApi> owned_;
    NetApi* inner_;
};

} // namespace kolmaro
