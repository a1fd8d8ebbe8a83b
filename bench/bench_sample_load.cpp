// Wall time and peak memory of loading a large domain's directory file
// (SampleDirectory::FromFile, as `kolmaro report --directory FILE` and the window load one),
// against the file's size and against Python's json module reading the same file. Goal: 100,000
// users load in at most 0.5 s and at most 1.5 KB a user of peak memory over the process's start.
//
//   bench_sample_load [users]   100,000 by default; the load runs in a process of its own, so
//                               that the peak memory is the load's
//   bench_sample_load load FILE USERS   that process: loads FILE and checks it holds USERS users
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample/SampleDirectory.h"

#include "LargeDirectoryFile.h"
#include "ReportRows.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

namespace {

int Load(const char* path, int users) {
    const long before = bench::PeakKilobytes();
    const auto start = Clock::now();
    SampleDirectory dir = SampleDirectory::FromFile(QString::fromLocal8Bit(path));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long grown = bench::PeakKilobytes() - before;
    const double fileKb =
        static_cast<double>(QFileInfo(QString::fromLocal8Bit(path)).size()) / 1024;
    std::printf("load %d users, %.1f MiB file: %.3f s (goal <= 0.5 s at 100,000), peak memory "
                "%.1f MiB over the start: %.2f KB a user (goal <= 1.5), %.1f times the file\n",
                users, fileKb / 1024, seconds, static_cast<double>(grown) / 1024,
                static_cast<double>(grown) / users, static_cast<double>(grown) / fileKb);
    std::vector<std::string> members;
    if (dir.GroupGetUsers("BENCH", "Everybody", 0, members) != net_status::Success ||
        members.size() != static_cast<std::size_t>(users)) {
        std::fprintf(stderr, "bench_sample_load: the file did not load as written\n");
        return 1;
    }
    return 0;
}

// Runs `argv` and waits for it; its exit status, or 1.
int Run(const char* const* argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "load") == 0)
        return Load(argv[2], std::atoi(argv[3]));
    const int users = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large-domain.json"));
    bench::WriteLargeDirectoryFile(users, path);
    const std::string file = path.toStdString();
    const std::string count = std::to_string(users);

    const char* load[] = {"/proc/self/exe", "load", file.c_str(), count.c_str(), nullptr};
    const int failed = Run(load);
    // What a plain JSON reader takes for the same bytes, for scale.
    const std::string script = "import json, sys, time, resource\n"
                               "t = time.monotonic(); json.load(open(sys.argv[1], 'rb'))\n"
                               "print('Python json.load of the same file: %.3f s, peak RSS %d MiB'"
                               " % (time.monotonic() - t, resource.getrusage("
                               "resource.RUSAGE_SELF).ru_maxrss // 1024))\n";
    const char* python[] = {"python3", "-c", script.c_str(), file.c_str(), nullptr};
    std::fflush(stdout);
    Run(python);
    return failed;
}
