#include "base/OutputTarget.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace kolmaro {
namespace {

namespace fs = std::filesystem;

class OutputTargetTest : public ::testing::Test {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kolmaro-target-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (fd_ >= 0)
            close(fd_);
        fs::remove_all(dir_);
    }
    std::string In(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
    int fd_ = -1;
};

TEST_F(OutputTargetTest, EveryKindOfNameIsToldApart) {
    struct Case {
        const char* what;
        std::function<std::string(OutputTargetTest&)> make;
        OutputTargetKind kind;
    };
    const Case cases[] = {
        {"a new name", [](OutputTargetTest& t) { return t.In("new.csv"); },
         OutputTargetKind::Replaceable},
        {"a name in a missing folder", [](OutputTargetTest& t) { return t.In("no/such.csv"); },
         OutputTargetKind::Replaceable},
        {"a regular file",
         [](OutputTargetTest& t) {
             const std::string p = t.In("old.csv");
             close(open(p.c_str(), O_CREAT | O_WRONLY, 0600));
             return p;
         },
         OutputTargetKind::Replaceable},
        {"a link to a regular file",
         [](OutputTargetTest& t) {
             const std::string p = t.In("target.csv");
             close(open(p.c_str(), O_CREAT | O_WRONLY, 0600));
             fs::create_symlink(p, t.In("link.csv"));
             return t.In("link.csv");
         },
         OutputTargetKind::Replaceable},
        {"a character device", [](OutputTargetTest&) { return std::string("/dev/null"); },
         OutputTargetKind::Stream},
        {"a FIFO",
         [](OutputTargetTest& t) {
             const std::string p = t.In("fifo");
             mkfifo(p.c_str(), 0600);
             return p;
         },
         OutputTargetKind::Stream},
        {"a link to this process's open regular file, as /dev/stdout is when redirected",
         [](OutputTargetTest& t) {
             t.fd_ = open(t.In("redirected.txt").c_str(), O_CREAT | O_WRONLY, 0600);
             fs::create_symlink("/proc/self/fd/" + std::to_string(t.fd_), t.In("stdout"));
             return t.In("stdout");
         },
         OutputTargetKind::Stream},
        {"a link to a stream that is not open",
         [](OutputTargetTest& t) {
             fs::create_symlink("/proc/self/fd/987654", t.In("closed"));
             return t.In("closed");
         },
         OutputTargetKind::Refused},
        {"a folder", [](OutputTargetTest& t) { return t.dir_.string(); },
         OutputTargetKind::Refused},
        {"a socket",
         [](OutputTargetTest& t) {
             const std::string p = t.In("sock");
             t.fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
             bind(t.fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
             return p;
         },
         OutputTargetKind::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        const OutputTarget target = ClassifyOutputTarget(c.make(*this));
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.problem.empty(), c.kind != OutputTargetKind::Refused);
    }
}

} // namespace
} // namespace kolmaro
