#include "platform/NamedControllers.h"

#include "platform/ProfileFile.h"

namespace kolmaro {
namespace {

constexpr const char* kSection = "Controllers";

std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string NamedControllers::UserSettingsFile() {
    return ProfileFile::PathOf("Kolmaro");
}

NamedControllers NamedControllers::FromSettingsFile(const std::string& path) {
    NamedControllers named;
    const ProfileFile file = ProfileFile::Load(path);
    for (const std::string& domain : file.Keys(kSection)) {
        // A commented-out line stays out, as people expect of a settings file.
        if (domain[0] == ';' || domain[0] == '#')
            continue;
        named.Set(domain, Trimmed(file.Value(kSection, domain).value_or(std::string())));
    }
    return named;
}

void NamedControllers::Set(const std::string& domain, const std::string& host) {
    // "\\DC1" and "DC1" name the same computer, as in the domain box.
    const std::string name = host.substr(std::min(host.find_first_not_of('\\'), host.size()));
    if (domain.empty() || name.empty())
        return;
    hosts_[AsciiUpper(domain)] = name;
}

std::string NamedControllers::HostOf(const std::string& domain) const {
    const auto it = hosts_.find(AsciiUpper(domain));
    return it == hosts_.end() ? std::string() : it->second;
}

NamedControllerDirectory::NamedControllerDirectory(std::unique_ptr<NetApi> inner,
                                                   NamedControllers fixed, std::string settingsFile)
    : inner_(std::move(inner)), fixed_(std::move(fixed)), settingsFile_(std::move(settingsFile)) {}

NetStatus NamedControllerDirectory::GetDCName(const std::string& server, const std::string& domain,
                                              std::string& dcName) {
    std::string host = fixed_.HostOf(domain);
    if (host.empty() && !settingsFile_.empty())
        host = NamedControllers::FromSettingsFile(settingsFile_).HostOf(domain);
    // The lookup of this computer is the one the user's names replace.
    if (host.empty() || !server.empty())
        return inner_->GetDCName(server, domain, dcName);
    dcName = "\\\\" + host;
    return net_status::Success;
}

NetStatus NamedControllerDirectory::GroupEnum(const std::string& server, int level,
                                              std::vector<std::string>& groups) {
    return inner_->GroupEnum(server, level, groups);
}

NetStatus NamedControllerDirectory::LocalGroupEnum(const std::string& server, int level,
                                                   std::vector<std::string>& groups) {
    return inner_->LocalGroupEnum(server, level, groups);
}

NetStatus NamedControllerDirectory::GroupGetUsers(const std::string& server,
                                                  const std::string& group, int level,
                                                  std::vector<std::string>& users) {
    return inner_->GroupGetUsers(server, group, level, users);
}

NetStatus NamedControllerDirectory::LocalGroupGetMembers(const std::string& server,
                                                         const std::string& group, int level,
                                                         std::vector<Sid>& members) {
    return inner_->LocalGroupGetMembers(server, group, level, members);
}

NetStatus NamedControllerDirectory::UserGetInfo(const std::string& server, const std::string& user,
                                                int level, UserInfo3& info) {
    return inner_->UserGetInfo(server, user, level, info);
}

NetStatus NamedControllerDirectory::UserGetGroups(const std::string& server,
                                                  const std::string& user, int level,
                                                  std::vector<std::string>& groups) {
    return inner_->UserGetGroups(server, user, level, groups);
}

NetStatus NamedControllerDirectory::UserGetLocalGroups(const std::string& server,
                                                       const std::string& user, int level,
                                                       std::uint32_t flags,
                                                       std::vector<std::string>& groups) {
    return inner_->UserGetLocalGroups(server, user, level, flags, groups);
}

NetStatus NamedControllerDirectory::LookupAccountSid(const std::string& systemName, const Sid& sid,
                                                     AccountName& name) {
    return inner_->LookupAccountSid(systemName, sid, name);
}

} // namespace kolmaro
