#include "netapi/NamedControllerDirectory.h"

namespace kolmaro {

NamedControllerDirectory::NamedControllerDirectory(std::unique_ptr<NetApi> inner,
                                                   NamedControllers fixed, std::string settingsFile)
    : ForwardingDirectory(std::move(inner)), fixed_(std::move(fixed)),
      settingsFile_(std::move(settingsFile)) {}

NetStatus NamedControllerDirectory::GetDCName(const std::string& server, const std::string& domain,
                                              std::string& dcName) {
    std::string host = fixed_.HostOf(domain);
    if (host.empty() && !settingsFile_.empty())
        host = NamedControllers::FromSettingsFile(settingsFile_).HostOf(domain);
    // The lookup of this computer is the one the user's names replace.
    if (host.empty() || !server.empty())
        return Inner().GetDCName(server, domain, dcName);
    dcName = "\\\\" + host;
    return net_status::Success;
}

} // namespace kolmaro
