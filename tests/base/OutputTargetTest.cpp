#include "base/OutputTarget.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
        // Written through a copy of this process's descriptor fd_.
        bool ownDescriptor = false;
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
         OutputTargetKind::Stream, true},
        // Inside the descriptor folder the name links to the file itself, which must not be
        // replaced: the stream would go on writing into the file taken away.
        {"/dev/fd/N of this process's open regular file",
         [](OutputTargetTest& t) {
             t.fd_ = open(t.In("redirected.txt").c_str(), O_CREAT | O_WRONLY, 0600);
             return "/dev/fd/" + std::to_string(t.fd_);
         },
         OutputTargetKind::Stream, true},
        {"/proc/self/fd/N of this process's open regular file",
         [](OutputTargetTest& t) {
             t.fd_ = open(t.In("redirected.txt").c_str(), O_CREAT | O_WRONLY, 0600);
             return "/proc/self/fd/" + std::to_string(t.fd_);
         },
         OutputTargetKind::Stream, true},
        // A job's standard output may be a socket (the journal's): a copy of it can be written.
        {"/dev/fd/N of this process's socket",
         [](OutputTargetTest& t) {
             t.fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
             return "/dev/fd/" + std::to_string(t.fd_);
         },
         OutputTargetKind::Stream, true},
        {"/dev/fd/N of this process's open folder",
         [](OutputTargetTest& t) {
             t.fd_ = open(t.dir_.c_str(), O_RDONLY | O_DIRECTORY);
             return "/dev/fd/" + std::to_string(t.fd_);
         },
         OutputTargetKind::Refused},
        {"/dev/fd/N that is not open",
         [](OutputTargetTest&) { return std::string("/dev/fd/987654"); },
         OutputTargetKind::Refused},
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
        EXPECT_EQ(target.descriptor, c.ownDescriptor ? fd_ : -1);
    }
}

// A stream of this process is written where it stands: after what an appending stream (a log
// opened with >>) holds, never from its start, and it stays open when the copy is closed.
TEST_F(OutputTargetTest, AStreamOfThisProcessIsWrittenWhereItStands) {
    const std::string log = In("log.txt");
    fd_ = open(log.c_str(), O_CREAT | O_WRONLY | O_APPEND, 0600);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(write(fd_, "earlier\n", 8), 8);
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd_), In("stdout")}) {
        SCOPED_TRACE(name);
        if (name == In("stdout"))
            fs::create_symlink("/proc/self/fd/" + std::to_string(fd_), name);
        const OutputTarget target = ClassifyOutputTarget(name);
        ASSERT_EQ(target.kind, OutputTargetKind::Stream);
        const int copy = OpenOutputStream(name, target);
        ASSERT_GE(copy, 0) << std::strerror(errno);
        EXPECT_EQ(write(copy, "report\n", 7), 7);
        EXPECT_EQ(close(copy), 0);
    }
    EXPECT_EQ(write(fd_, "later\n", 6), 6);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "earlier\nreport\nreport\nlater\n");
}

TEST_F(OutputTargetTest, ADeviceIsOpenedAndNothingIsCreated) {
    const OutputTarget target = ClassifyOutputTarget("/dev/null");
    const int fd = OpenOutputStream("/dev/null", target);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    const std::string missing = In("missing");
    EXPECT_EQ(OpenOutputStream(missing, OutputTarget{OutputTargetKind::Stream, {}, -1}), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(missing));
}

} // namespace
} // namespace kolmaro
