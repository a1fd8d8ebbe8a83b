#pragma once
// Runs a piece of a test in a process of its own: one that may be signalled or killed, or may
// change what only a process as a whole can (its mounts).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace kolmaro::test {

struct ChildEnd {
    int status = 0; // as waitpid reports it
    std::string output;
};

class ChildProcess {
public:
    // Starts `body` in a forked process; the text it returns is the child's output.
    explicit ChildProcess(const std::function<std::string()>& body) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string out;
            try {
                out = body();
            } catch (const std::exception& e) {
                out = std::string("exception: ") + e.what();
            }
            for (std::size_t done = 0; done < out.size();) {
                const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            _exit(0);
        }
        close(fds[1]);
        output_ = fds[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (output_ >= 0)
            close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    ChildEnd Wait() {
        ChildEnd end;
        char buffer[4096];
        for (ssize_t n; output_ >= 0 && (n = read(output_, buffer, sizeof buffer)) > 0;)
            end.output.append(buffer, std::size_t(n));
        if (pid_ > 0)
            waitpid(pid_, &end.status, 0);
        waited_ = true;
        return end;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool waited_ = false;
};

// Runs `body` in a child process to its end.
inline ChildEnd RunInChild(const std::function<std::string()>& body) {
    ChildProcess child(body);
    return child.Wait();
}

} // namespace kolmaro::test
