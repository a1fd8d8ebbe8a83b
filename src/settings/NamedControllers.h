#pragma once
#include <map>
#include <string>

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

} // namespace kolmaro
