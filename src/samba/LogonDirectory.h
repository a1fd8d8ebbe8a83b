#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "netapi/NetApi.h"
#include "samba/SambaCredentials.h"

namespace kolmaro {

// The network directory with the logon the user gives: the first call that contacts a server asks
// for a user name and password unless there is a Kerberos ticket, and a call the server refuses
// for the logon asks again and is repeated, instead of failing for good. Finding a domain's
// controller contacts no server with a logon, so it never asks: an unknown domain says so before
// anyone types a password for it.
class LogonDirectory final : public NetApi {
public:
    // Asks the user for a logon to `server`; `reason` says why a previous one was refused (empty
    // the first time). Nothing means the user cancelled.
    using AskLogon = std::function<std::optional<SambaCredentials>(const std::string& server,
                                                                   const std::string& reason)>;
    // Opens the directory with a logon.
    using Connect = std::function<std::unique_ptr<NetApi>(SambaCredentials)>;

    // `discovery` answers the controller lookups; it needs no logon.
    LogonDirectory(std::optional<SambaCredentials> ticket, AskLogon ask, Connect connect,
                   std::unique_ptr<NetApi> discovery);

    // Whether a question asked again after a refusal and left without an answer ends the call
    // as cancelled. In the window it is the user's Cancel: the dialog has shown the refusal, so
    // no error box follows. Without a user to ask (the command line) the refusal stays the
    // call's status, so that the run says why it failed; that is the default.
    void SetRetryLeftUnansweredIsCancel(bool on) { retryUnansweredIsCancel_ = on; }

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
    NetStatus GetDomainControllers(const std::string& server,
                                   std::vector<DomainController>& controllers) override;
    // A directory service that refuses the Kerberos ticket the named pipes took asks for a logon
    // as a refused call does; without one, the listing keeps its explicit members and says why.
    NetStatus PrimaryGroupStatus() const override { return primaryGroupStatus_; }
    NetStatus GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                  bool required, std::vector<std::string>& users) override;
    NetStatus UserGetInfoInBulk(const std::string& server, const std::vector<std::string>& users,
                                bool groups, std::vector<UserRecord>& records) override;
    NetStatus GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                   bool required, std::vector<GroupListing>& listings) override;
    NetStatus UserGetControllerFieldsInBulk(const std::string& server,
                                            const std::vector<std::string>& users,
                                            std::vector<UserRecord>& records) override;

private:
    template <class Call> NetStatus Logged(const std::string& server, Call&& call);
    bool AskAndConnect(const std::string& server, const std::string& reason);

    std::optional<SambaCredentials> ticket_;
    AskLogon ask_;
    Connect connect_;
    // Shared with the calls under way: on the directory thread calls overlap, and a new logon
    // must not free the backend a call is still in.
    std::shared_ptr<NetApi> backend_;
    int logons_ = 0; // counts the backends made
    std::unique_ptr<NetApi> discovery_;
    bool retryUnansweredIsCancel_ = false;
    bool onTicket_ = false; // the backend logs on with the Kerberos ticket
    NetStatus primaryGroupStatus_ = net_status::Success; // of the last member listing
};

// The network's controller lookup, without any logon: it asks this computer, not a server.
std::unique_ptr<NetApi> ControllerFinder();

// Whether a status means the server refused the logon itself (wrong password, locked account...).
bool IsLogonRefusal(NetStatus status);

// What a call answers when the user cancels the logon it asked for: the user's own choice, which
// the window does not report as an error.
inline constexpr NetStatus kCancelledByUser = net_status::Cancelled;

// "DOMAIN\user" gives domain and user; "user@realm" and a bare "user" keep the domain empty.
void SplitLogonName(const std::string& typed, std::string& domain, std::string& user);

} // namespace kolmaro
