#include "cli/HeadlessLogon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "samba/LogonDirectory.h"

namespace kolmaro {

namespace {

// Wrong passwords typed on the terminal before the refusal is final.
constexpr int kMaxPrompts = 3;

// Puts the terminal's settings back and closes it, however the read ends.
class TerminalEcho {
public:
    explicit TerminalEcho(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            quiet.c_lflag |= ECHONL;
            restore_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~TerminalEcho() {
        if (restore_)
            tcsetattr(fd_, TCSAFLUSH, &saved_);
        close(fd_);
    }
    TerminalEcho(const TerminalEcho&) = delete;
    TerminalEcho& operator=(const TerminalEcho&) = delete;

private:
    int fd_;
    termios saved_{};
    bool restore_ = false;
};

} // namespace

std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt, bool& ended) {
    ended = false;
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    TerminalEcho echo(fd);
    if (write(fd, prompt.data(), prompt.size()) < 0)
        return std::nullopt;
    // Reserved up front so that growing the text leaves no copy of the password behind.
    std::string password;
    password.reserve(1024);
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0) {
            if (password.empty()) {
                ended = n == 0;
                WipeMemory(password.data(), password.capacity());
                return std::nullopt;
            }
            break;
        }
        if (c == '\n' || c == '\r')
            break;
        if (password.size() + 1 < password.capacity())
            password += c;
    }
    return password;
}

SambaCredentials ReadAuthenticationFile(const std::string& path, std::ostream& err) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        err << "kolmaro: warning: the authentication file " << path << " (mode " << mode
            << ") may be read by other users; make it readable by its owner only (chmod 600)\n";
    }
    std::string error;
    std::optional<SambaCredentials> credentials = SambaCredentials::FromAuthFile(path, error);
    if (!credentials)
        throw std::runtime_error(error);
    return std::move(*credentials);
}

HeadlessLogon::HeadlessLogon(std::optional<SambaCredentials> fromFile, std::string user,
                             std::ostream& err)
    : fromFile_(std::move(fromFile)), fileGiven_(fromFile_.has_value()), user_(std::move(user)),
      err_(err) {}

std::optional<SambaCredentials> HeadlessLogon::Ask(const std::string& server,
                                                   const std::string& reason) {
    // A refusal is told only when another logon follows; otherwise it is the run's error.
    const auto tellRefusal = [&] {
        if (!reason.empty())
            err_ << "kolmaro: the logon to " << server << " was refused: " << reason << '\n';
    };
    if (fromFile_) {
        tellRefusal();
        std::optional<SambaCredentials> logon = std::move(fromFile_);
        fromFile_.reset();
        return logon;
    }
    if (user_.empty()) {
        if (!fileGiven_ && reason.empty())
            throw std::runtime_error("There is no logon for " + server +
                                     ": no Kerberos ticket (KRB5CCNAME), and neither --user nor "
                                     "--authentication-file was given");
        return std::nullopt;
    }
    if (prompts_ >= kMaxPrompts)
        return std::nullopt;
    ++prompts_;
    tellRefusal();
    bool ended = false;
    std::optional<std::string> password =
        ReadPasswordFromTerminal("Password for " + user_ + " on " + server + ": ", ended);
    // Ctrl-D at the prompt is the user's answer, not a missing terminal.
    if (!password && ended)
        throw std::runtime_error("The logon was cancelled");
    if (!password)
        throw std::runtime_error("There is no terminal on which to ask for the password of " +
                                 user_ + "; use --authentication-file");
    std::string domain, name;
    SplitLogonName(user_, domain, name);
    return SambaCredentials::Password(domain, name, std::move(*password));
}

} // namespace kolmaro
