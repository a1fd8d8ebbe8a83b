#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace kolmaro {

// How the Samba backend logs on to servers: with the user's Kerberos tickets, or with a user name
// and password the user typed. There is no anonymous logon. The password is held only here and
// in Samba's logon state, and is wiped from memory when the object goes.
class SambaCredentials {
public:
    // Logs on with the Kerberos ticket cache `cacheName` (a KRB5CCNAME value).
    static SambaCredentials TicketCache(std::string cacheName);
    // Logs on as `user` of `domain` (empty: the server's own default) with `password`; the
    // argument's copy of the password is wiped.
    static SambaCredentials Password(std::string domain, std::string user, std::string password);
    // The ticket cache that KRB5CCNAME names, when it is set.
    static std::optional<SambaCredentials> FromEnvironment();
    // Reads a file of Samba's -A format ("username = ", "password = ", "domain = " lines); on
    // failure returns nothing and says why in `error`, never quoting the password.
    static std::optional<SambaCredentials> FromAuthFile(const std::string& path,
                                                        std::string& error);

    SambaCredentials(SambaCredentials&&) noexcept;
    SambaCredentials& operator=(SambaCredentials&&) noexcept;
    SambaCredentials(const SambaCredentials&) = delete;
    SambaCredentials& operator=(const SambaCredentials&) = delete;
    ~SambaCredentials();

    bool UsesTicketCache() const { return !ticketCache_.empty(); }
    const std::string& TicketCacheName() const { return ticketCache_; }
    const std::string& Domain() const { return domain_; }
    const std::string& User() const { return user_; }
    // The password as a C string, for handing to the logon; empty for a ticket cache.
    const char* PasswordText() const;

private:
    SambaCredentials() = default;
    void Wipe() noexcept;

    std::string ticketCache_;
    std::string domain_;
    std::string user_;
    std::unique_ptr<char[]> password_;
    std::size_t passwordLength_ = 0;
};

// Overwrites `size` bytes at `data` in a way the compiler cannot drop.
void WipeMemory(void* data, std::size_t size) noexcept;

} // namespace kolmaro
