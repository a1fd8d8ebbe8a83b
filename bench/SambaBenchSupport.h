#pragma once
// What the benchmarks against the Samba test servers share: the servers' environment file, a
// report host that keeps only the status line, and a stopwatch.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "directory/UserReport.h"

namespace kolmaro::bench {

// The KEY=VALUE lines of the file $KOLMARO_SAMBA_ENV names; empty when the servers are not up.
inline std::map<std::string, std::string> ReadEnv() {
    std::map<std::string, std::string> env;
    const char* path = std::getenv("KOLMARO_SAMBA_ENV");
    if (path == nullptr)
        return env;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (const auto eq = line.find('='); eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    return env;
}

class QuietHost final : public ReportHost {
public:
    void SetStatusText(const std::string& text) override { status = text; }
    void SetCaption(const std::string&) override {}
    void ProcessEvents() override {}
    std::string status;
};

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace kolmaro::bench
