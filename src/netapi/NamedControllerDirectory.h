#pragma once
#include <memory>
#include <string>

#include "netapi/ForwardingDirectory.h"
#include "settings/NamedControllers.h"

namespace kolmaro {

// A directory whose controller lookup answers "\\host" for a domain with a named controller,
// without asking the network; every other call, and the lookup of any other domain, goes to
// `inner`. The settings file, when given, is read again at each lookup, so an edit counts from
// the next opening of the group list; `fixed` (the command line's) wins over it.
class NamedControllerDirectory final : public ForwardingDirectory {
public:
    NamedControllerDirectory(std::unique_ptr<NetApi> inner, NamedControllers fixed,
                             std::string settingsFile = {});

    NetStatus GetDCName(const std::string& server, const std::string& domain,
                        std::string& dcName) override;

private:
    NamedControllers fixed_;
    std::string settingsFile_;
};

} // namespace kolmaro
