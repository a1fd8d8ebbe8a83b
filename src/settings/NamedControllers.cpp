#include "settings/NamedControllers.h"

#include "base/AsciiCase.h"
#include "settings/ProfileFile.h"

namespace kolmaro {
namespace {

constexpr const char* kSection = "Controllers";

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

} // namespace kolmaro
