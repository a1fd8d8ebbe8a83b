#pragma once
#include <string>

namespace kolmaro {

// One controller of a domain, as the domain's directory lists it.
struct DomainController {
    std::string name;    // the computer's flat name, without the account's "$" ("DC1")
    std::string dnsHost; // its DNS host name ("dc1.samdom.test"); empty when its account has none
    bool pdcEmulator = false; // holds the PDC emulator role
    friend bool operator==(const DomainController&, const DomainController&) = default;
};

} // namespace kolmaro
