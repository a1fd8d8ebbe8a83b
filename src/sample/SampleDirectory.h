#pragma once
// The sample directory: an in-memory set of domains and servers that answers the network-management
// calls the way a Windows network would, so the program can be tried without a network and tested
// with faults injected at any call. docs/sample-directory.md describes the format at more length.
//
// JSON format (UTF-8). Unknown keys are errors, so a misspelt field cannot pass unnoticed.
//
// {
//   "local_computer": {               // optional: the machine an empty server argument addresses
//     "machine": "WS01",              // a domain, controller or server below; absent or null:
//                                     //   the local computer holds no accounts (calls answer 53)
//     "domains": ["CORP"]             // domains whose controllers it finds and whose accounts it
//   },                                //   resolves; default: the machine's own domain and trusts,
//                                     //   or without a machine every domain of the file
//   "domains": [{
//     "name": "CORP",                 // required; the account domain of its accounts
//     "controller": "\\\\DC1",        // required; \\DC1 or DC1 (JSON escapes each backslash);
//                                     //   the controller lookup answers \\DC1
//     "sid": "S-1-5-21-1-2-3",        // optional; default derived from the name
//     "trusts": ["OTHER"],            // optional; other domains (or servers) whose accounts it
//                                     //   resolves
//     "users": [USER, ...],
//     "groups": [{"name": "Staff", "rid": 1200, "members": ["alice", "WS01$"]}],
//     "local_groups": [{"name": "Print Operators", "members": [MEMBER, ...]}]
//   }],
//   "servers": [{
//     "name": "FS1",                  // required; its accounts' domain is the name upper-cased
//     "sid", "trusts", "users", "groups", "local_groups"   // as for a domain
//   }]
// }
//
// USER: {"name": "alice"} plus any USER_INFO_3 field by its name without the "usri3_" prefix:
//   password_age, priv, home_dir, comment, flags, script_path, full_name, usr_comment, last_logon,
//   last_logoff, acct_expires, bad_pw_count, num_logons, profile, home_dir_drive,
//   password_expired, user_id (the RID; default: the next free one from 1000), primary_group_id
//   (default 513, or 515 for a name ending in "$"); and "disabled"/"locked_out": true, which add
//   the flag bits to "flags" (default 0x201, or 0x1001 for a name ending in "$"). priv defaults to
//   1, acct_expires to "never", every other number to 0 and every text to "".
// Times (last_logon, last_logoff, acct_expires): seconds since 1970 UTC; "never" (0 for logon and
//   logoff, 0xFFFFFFFF for acct_expires); "2024-03-04T08:15:00Z" or "...+01:00" (exact); or
//   "2024-03-04T08:15:00" / "2024-03-04" without zone: local time of the process's time zone when
//   the file is loaded.
// password_age: seconds, or {"days": 30, "hours": 23, "minutes": 0, "seconds": 0} (all optional).
// MEMBER of a local group: "name" (an account of the same machine, else a well-known account such
//   as "Everyone"), "DOMAIN\\name" (an account of that domain or server, or "NT AUTHORITY\\...")
//   or a SID "S-1-5-21-...-1234" (which need not belong to any account: it then cannot be
//   resolved). Members of a global group are user names of the same machine.
//
// Names of machines, accounts and groups compare case-insensitively, as on the platform; lists
// come back in file order.
//
// A server argument is "" (the local computer), NAME or \\NAME: a server, a controller, or a
// domain's name (its controller answers). Statuses, as the Windows platform gives them: unknown
// server 53, level other than 0 (3 for user records) 124, unknown global group 2220, unknown local
// group 1376, unknown user 2221, flags other than 0/1 for the user's local groups 87, controller
// lookup for a domain the asking machine does not know 2453, account lookup of a SID the asking
// machine cannot resolve 1332, account lookup on an unknown system 1722.

#include "netapi/NetApi.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kolmaro {

// The calls of NetApi, for fault injection and the call log.
enum class NetCall {
    GroupEnum,
    LocalGroupEnum,
    GroupGetUsers,
    LocalGroupGetMembers,
    UserGetInfo,
    UserGetGroups,
    UserGetLocalGroups,
    GetDCName,
    LookupAccountSid,
    GetPrimaryDomainInfo,
    GroupGetMemberGroups,
};
inline constexpr std::size_t NetCallKinds = 11;

// The call's name as the platform spells it ("NetGroupEnum", "LookupAccountSid", ...).
const char* NetCallName(NetCall call);

// The account lookup's answer for a system name that no machine carries.
inline constexpr NetStatus RpcServerUnavailable = 1722;

// Which calls of one kind a fault hits; every condition left empty matches every call.
struct FaultWhen {
    // The call's name argument, exactly as passed: the group, user, domain or SID text (the
    // enumerations have none, so a fault with an argument never hits them).
    std::optional<std::string> argument = std::nullopt;
    // Only the nth call of this kind (1-based) made after the fault was injected.
    std::optional<int> nth = std::nullopt;
    // The server (system name) argument, exactly as passed.
    std::optional<std::string> server = std::nullopt;
};

// One call as the directory received it.
struct NetCallRecord {
    NetCall call;
    std::string server;
    std::string argument; // as in FaultWhen::argument; empty for the enumerations
    NetStatus status;
};

class SampleDirectory final : public NetApi {
public:
    // An empty directory: no machines, and a local computer that holds no accounts.
    SampleDirectory();
    ~SampleDirectory() override;
    SampleDirectory(SampleDirectory&&) noexcept;
    SampleDirectory& operator=(SampleDirectory&&) noexcept;

    // Loads the JSON text; throws std::runtime_error naming `sourceName`, the place and the field.
    static SampleDirectory FromJson(const QByteArray& json,
                                    const QString& sourceName = QStringLiteral("sample directory"));
    // Loads a file (a Qt resource path works too); throws std::runtime_error naming the file.
    static SampleDirectory FromFile(const QString& path);
    // The sample domain built into the program.
    static SampleDirectory BuiltIn();
    static constexpr const char* BuiltInPath = ":/sample/sample-domain.json";

    // Building without JSON. `machine` names a domain, its controller or a server, as a server
    // argument would. Misuse (unknown names, duplicates) throws std::invalid_argument.
    void AddDomain(const std::string& name, const std::string& controller,
                   const std::string& sid = {});
    void AddServer(const std::string& name, const std::string& sid = {});
    // Lets `machine` resolve the accounts of `domain` (and find its controller, if it has one);
    // `domain` may name a server too, whose local accounts `machine` then resolves.
    void AddTrust(const std::string& machine, const std::string& domain);
    // What an empty server argument addresses; `domains` as "local_computer.domains" in the JSON.
    void SetLocalComputer(const std::optional<std::string>& machine,
                          const std::optional<std::vector<std::string>>& domains = std::nullopt);
    // Adds the record as given; a user_id of 0 gets the next free RID.
    void AddUser(const std::string& machine, UserInfo3 user);
    // A rid of 0 takes the next free RID.
    void AddGroup(const std::string& machine, const std::string& group, std::uint32_t rid = 0);
    // `user` may name another global group of `machine`, which is then nested in `group`.
    void AddGroupMember(const std::string& machine, const std::string& group,
                        const std::string& user);
    void AddLocalGroup(const std::string& machine, const std::string& group, std::uint32_t rid = 0);
    // `member` is written as a MEMBER in the JSON format.
    void AddLocalGroupMember(const std::string& machine, const std::string& group,
                             const std::string& member);
    // The SID of an account of `machine`, or of a well-known account such as "Everyone".
    Sid SidOf(const std::string& machine, const std::string& account) const;

    // From now on the matching calls of `call` answer `status` (with empty results) instead.
    // Where several faults match one call, the one injected first answers.
    void InjectFault(NetCall call, NetStatus status, FaultWhen when = {});
    // From now on the matching calls of `call` take `delay` before they answer, as a slow or
    // silent server makes them. The call waits as one that waits for its server does: on the
    // directory thread other calls go on meanwhile, and the call's deadline or its caller
    // abandoning it ends the wait (net_status::Timeout, net_status::ConnectionAborted). Where
    // several delays match one call, the one injected first applies; a fault still answers after.
    void InjectDelay(NetCall call, std::chrono::milliseconds delay, FaultWhen when = {});
    // Removes the faults and the delays.
    void ClearFaults();

    // The log is on by default; a large benchmark switches it off. Counts are always kept.
    void SetCallLogEnabled(bool enabled);
    const std::vector<NetCallRecord>& CallLog() const;
    // Calls of one kind since construction or the last ClearCallLog.
    std::size_t CallCount(NetCall call) const;
    void ClearCallLog();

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

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kolmaro
