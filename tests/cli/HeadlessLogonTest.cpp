// The password prompt of `kolmaro report --user`, answered on a terminal of the test's own: the
// child that asks has it as its controlling terminal, as a user's shell would.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "cli/HeadlessLogon.h"

namespace kolmaro {
namespace {

// Reads from the terminal's master side until `expected` has been seen or the child is gone.
std::string ReadUntil(int master, const std::string& expected) {
    std::string seen;
    while (seen.find(expected) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        char buf[256];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen;
}

// Ends of input at each prompt: the first, or the second after a refused password.
TEST(HeadlessLogon, EndOfInputAtThePromptCancelsTheLogon) {
    for (const int refusedFirst : {0, 1}) {
        SCOPED_TRACE(refusedFirst);
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ostringstream err;
            HeadlessLogon logon(std::nullopt, "CORP\\alice", err);
            try {
                logon.Ask("DC1", "");
                if (refusedFirst != 0)
                    logon.Ask("DC1", "Wrong password");
                std::fputs("\nNO ERROR\n", stdout);
            } catch (const std::exception& e) {
                std::printf("\nERROR: %s\n", e.what());
            }
            std::fflush(stdout);
            std::_Exit(0);
        }
        std::string seen = ReadUntil(master, "Password for CORP\\alice on DC1: ");
        if (refusedFirst != 0) {
            ASSERT_EQ(write(master, "wrong\n", 6), 6);
            seen = ReadUntil(master, "Password for CORP\\alice on DC1: ");
        }
        ASSERT_NE(seen.find("Password for"), std::string::npos) << seen;
        ASSERT_EQ(write(master, "\x04", 1), 1); // Ctrl-D
        seen = ReadUntil(master, "\x01");       // all the child writes, to its end
        int status = 0;
        waitpid(child, &status, 0);
        close(master);
        EXPECT_NE(seen.find("ERROR: The logon was cancelled"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("no terminal"), std::string::npos) << seen;
    }
}

} // namespace
} // namespace kolmaro
