#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "netapi/NetApi.h"
#include "samba/SambaCredentials.h"

namespace kolmaro {

// The directory calls against real Windows or Samba servers, over Samba's client libraries:
// SAMR and LSA on named pipes for the account database, Samba's DsGetDcName discovery (DNS SRV
// records, then NetBIOS) for finding a domain's controller.
//
// One object owns the logon, one connection per server (kept open between calls) and Samba's
// process-wide netapi context; use it from one thread. Server names may carry leading
// backslashes; an empty name is this computer.
class SambaDirectory final : public NetApi {
public:
    explicit SambaDirectory(SambaCredentials credentials);
    ~SambaDirectory() override;
    SambaDirectory(const SambaDirectory&) = delete;
    SambaDirectory& operator=(const SambaDirectory&) = delete;

    // What keeps the backend from working on this computer, in words for the user, or empty text.
    static std::string SetupProblem();
    // Why the logon cannot be used (for example an unreadable ticket cache), or empty text.
    const std::string& LogonProblem() const;

    // How many connections to one server calls that overlap (on the directory thread) spread
    // over; with one, their requests queue on it. Samba's client keeps one request outstanding
    // per named-pipe connection, so overlapping calls need connections of their own to wait for
    // the server together; they are made only when calls overlap.
    void SetConnectionsPerServer(int connections);
    // How many SAMR and LSA calls the backend has sent to servers.
    std::uint64_t CallsMade() const;
    static constexpr int kDefaultConnectionsPerServer = 16;

    NetStatus GroupEnum(const std::string& server, int level,
                        std::vector<std::string>& groups) override;
    NetStatus LocalGroupEnum(const std::string& server, int level,
                             std::vector<std::string>& groups) override;
    NetStatus GroupGetUsers(const std::string& server, const std::string& group, int level,
                            std::vector<std::string>& users) override;
    NetStatus GroupGetMemberGroups(const std::string& server, const std::string& group, int level,
                                   std::vector<AccountName>& groups) override;
    NetStatus LocalGroupGetMembers(const std::string& server, const std::string& group, int level,
                                   std::vector<Sid>& members) override;
    NetStatus UserGetInfo(const std::string& server, const std::string& user, int level,
                          UserInfo3& info) override;
    NetStatus UserGetGroups(const std::string& server, const std::string& user, int level,
                            std::vector<std::string>& groups) override;
    NetStatus UserGetLocalGroups(const std::string& server, const std::string& user, int level,
                                 std::uint32_t flags, std::vector<std::string>& groups) override;
    NetStatus GetDCName(const std::string& server, const std::string& domain,
                        std::string& dcName) override;
    NetStatus LookupAccountSid(const std::string& systemName, const Sid& sid,
                               AccountName& name) override;
    NetStatus GetPrimaryDomainInfo(const std::string& server, PrimaryDomainInfo& info) override;
    NetStatus PrimaryGroupStatus() const override;
    // From the controller's directory service over LDAP; a server without one answers 50.
    NetStatus GetDomainControllers(const std::string& server,
                                   std::vector<DomainController>& controllers) override;
    // Over LDAP (SambaLdapReader), with the cells SAMR would give computed as SAMR computes them
    // (SamrFromLdap).
    NetStatus GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                  bool required, std::vector<std::string>& users) override;
    NetStatus UserGetInfoInBulk(const std::string& server, const std::vector<std::string>& users,
                                bool groups, std::vector<UserRecord>& records) override;
    NetStatus GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                   bool required, std::vector<GroupListing>& listings) override;
    // One search for the attributes each controller keeps of its own, with the lockout and the
    // bad-password count computed as SAMR computes them.
    NetStatus UserGetControllerFieldsInBulk(const std::string& server,
                                            const std::vector<std::string>& users,
                                            std::vector<UserRecord>& records) override;

    // The backend's state; opaque outside its file.
    struct State;

private:
    std::unique_ptr<State> s_;
};

// The file Samba's client libraries read their settings from.
inline constexpr const char* kSambaConfigFile = "/etc/samba/smb.conf";

} // namespace kolmaro
