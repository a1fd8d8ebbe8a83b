#include "samba/SambaCredentials.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string.h> // explicit_bzero
#include <utility>

namespace kolmaro {
namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void WipeString(std::string& text) noexcept {
    WipeMemory(text.data(), text.size());
    text.clear();
}

} // namespace

void WipeMemory(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0)
        explicit_bzero(data, size);
}

SambaCredentials SambaCredentials::TicketCache(std::string cacheName) {
    SambaCredentials c;
    c.ticketCache_ = std::move(cacheName);
    return c;
}

SambaCredentials SambaCredentials::Password(std::string domain, std::string user,
                                            std::string password) {
    SambaCredentials c;
    c.domain_ = std::move(domain);
    c.user_ = std::move(user);
    // "DOMAIN\user" names its domain itself.
    if (const auto slash = c.user_.find('\\'); slash != std::string::npos) {
        c.domain_ = c.user_.substr(0, slash);
        c.user_.erase(0, slash + 1);
    }
    c.passwordLength_ = password.size();
    c.password_ = std::make_unique<char[]>(password.size() + 1);
    std::memcpy(c.password_.get(), password.c_str(), password.size() + 1);
    WipeString(password);
    return c;
}

std::optional<SambaCredentials> SambaCredentials::FromEnvironment() {
    const char* cache = std::getenv("KRB5CCNAME");
    if (cache == nullptr || *cache == '\0')
        return std::nullopt;
    return TicketCache(cache);
}

std::optional<SambaCredentials> SambaCredentials::FromAuthFile(const std::string& path,
                                                               std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the authentication file " + path;
        return std::nullopt;
    }
    std::string line, user, password, domain;
    bool havePassword = false;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, eq));
        std::string value = Trimmed(line.substr(eq + 1));
        if (key == "username")
            user = value;
        else if (key == "password") {
            WipeString(password);
            password = value;
            havePassword = true;
        } else if (key == "domain")
            domain = value;
        WipeString(value);
        WipeString(line);
    }
    if (user.empty() || !havePassword) {
        WipeString(password);
        error = "the authentication file " + path + " names no username or no password";
        return std::nullopt;
    }
    return Password(std::move(domain), std::move(user), std::move(password));
}

SambaCredentials::SambaCredentials(SambaCredentials&& other) noexcept
    : ticketCache_(std::move(other.ticketCache_)), domain_(std::move(other.domain_)),
      user_(std::move(other.user_)), password_(std::move(other.password_)),
      passwordLength_(std::exchange(other.passwordLength_, 0)) {}

SambaCredentials& SambaCredentials::operator=(SambaCredentials&& other) noexcept {
    if (this != &other) {
        Wipe();
        ticketCache_ = std::move(other.ticketCache_);
        domain_ = std::move(other.domain_);
        user_ = std::move(other.user_);
        password_ = std::move(other.password_);
        passwordLength_ = std::exchange(other.passwordLength_, 0);
    }
    return *this;
}

SambaCredentials::~SambaCredentials() {
    Wipe();
}

void SambaCredentials::Wipe() noexcept {
    if (password_)
        WipeMemory(password_.get(), passwordLength_ + 1);
    password_.reset();
    passwordLength_ = 0;
}

const char* SambaCredentials::PasswordText() const {
    return password_ ? password_.get() : "";
}

} // namespace kolmaro
