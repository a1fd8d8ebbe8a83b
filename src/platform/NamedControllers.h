#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/NetApi.h"

namespace kolmaro {

// Domain controllers the user names instead of having them discovered: where the resolver does
// not serve a domain's records (a VPN, a lab, a test network), discovery answers 2453 and naming
// the controller is the way on, as with Samba's own tools.
//
// They come from the section [Controllers] of the user's settings file, one "DOMAIN = host" line
// per domain (the host as a name or an address), and from the command line.
class NamedControllers {
public:
    // $XDG_CONFIG_HOME/Kolmaro/Kolmaro.ini (~/.config when that is not set).
    static std::string UserSettingsFile();
    // The controllers the settings file names; none when the file or the section is missing.
    // Section and domain names are read without regard to case; the value is the rest of the
    // line, without the blanks around it and without leading backslashes; lines that start with
    // ";" or "#" are comments.
    static NamedControllers FromSettingsFile(const std::string& path);

    // Names `host` as the controller of `domain`, in place of any earlier one.
    void Set(const std::string& domain, const std::string& host);
    // The host named for `domain` (any case), or empty text.
    std::string HostOf(const std::string& domain) const;
    bool Empty() const { return hosts_.empty(); }

private:
    std::map<std::string, std::string> hosts_; // upper-case domain -> host
};

// A directory whose controller lookup answers "\\host" for a domain with a named controller,
// without asking the network; every other call, and the lookup of any other domain, goes to
// `inner`. The settings file, when given, is read again at each lookup, so an edit counts from
// the next opening of the group list; `fixed` (the command line's) wins over it.
class NamedControllerDirectory final : public NetApi {
public:
    NamedControllerDirectory(std::unique_ptr<NetApi> inner, NamedControllers fixed,
                             std::string settingsFile = {});

    NetStatus GroupEnum(const std::string& server, int level,
                        std::vector<std::string>& groups) override;
    NetStatus LocalGroupEnum(const std::string& server, int level,
                             std::vector<std::string>& groups) override;
    NetStatus GroupGetUsers(const std::string& server, const std::string& group, int level,
                            std::vector<std::string>& users) override;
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

    NetApi& Inner() { return *inner_; }

private:
    std::unique_ptr<NetApi> inner_;
    NamedControllers fixed_;
    std::string settingsFile_;
};

} // namespace kolmaro
