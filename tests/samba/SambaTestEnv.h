#pragma once
// What the Samba end-to-end tests share: the servers' facts from the file the test script
// writes, and running Samba's own tools.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kolmaro::test {

using Fields = std::map<std::string, std::string>;

// The servers' facts; empty when they are not running.
inline const Fields& SambaTestEnv() {
    static const Fields env = [] {
        Fields f;
        const char* path = std::getenv("KOLMARO_SAMBA_ENV");
        if (path == nullptr)
            return f;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (const auto eq = line.find('='); eq != std::string::npos)
                f[line.substr(0, eq)] = line.substr(eq + 1);
        return f;
    }();
    return env;
}

inline std::string SambaEnv(const std::string& key) {
    const auto it = SambaTestEnv().find(key);
    return it == SambaTestEnv().end() ? std::string() : it->second;
}

// Runs a tool (no shell) with `extra` added to its environment and returns its standard output;
// `exitCode` gets its exit status.
inline std::string RunTool(const QStringList& command,
                           const std::vector<std::pair<QString, QString>>& extra = {},
                           int* exitCode = nullptr) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC"); // Samba's tools print local times; the tests read them as UTC
    for (const auto& [key, value] : extra)
        env.insert(key, value);
    p.setProcessEnvironment(env);
    p.start(command.first(), command.mid(1));
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (exitCode != nullptr)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput().toStdString();
}

// One setting of an authentication file of Samba's -A format ("username = alice").
inline std::string AuthFileSetting(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    const auto trim = [](const std::string& s) {
        const auto a = s.find_first_not_of(" \t\r");
        return a == std::string::npos ? std::string()
                                      : s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
    };
    while (std::getline(in, line))
        if (const auto eq = line.find('=');
            eq != std::string::npos && trim(line.substr(0, eq)) == key)
            return trim(line.substr(eq + 1));
    return {};
}

// Gets a ticket of `principal` ("user@REALM") with `password` into the ticket cache `cache`
// ("FILE:..."), with kinit's `options`, through the test servers' KDCs; false, with kinit's
// complaint in `error`, when kinit refuses.
inline bool Kinit(const std::string& principal, const std::string& password,
                  const std::string& cache, const QStringList& options = {},
                  std::string* error = nullptr) {
    QProcess kinit;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("KRB5CCNAME", QString::fromStdString(cache));
    env.insert("KRB5_CONFIG", QString::fromStdString(SambaEnv("KRB5_CONFIG")));
    kinit.setProcessEnvironment(env);
    kinit.start("kinit", options + QStringList{QString::fromStdString(principal)});
    kinit.write(QByteArray::fromStdString(password + "\n"));
    kinit.closeWriteChannel();
    const bool ok = kinit.waitForFinished(30000) && kinit.exitCode() == 0;
    if (error != nullptr)
        *error = ok ? std::string() : "kinit failed: " + kinit.readAllStandardError().toStdString();
    return ok;
}

// Gets the domain administrator's Kerberos ticket into `cache` ("FILE:PATH"); empty when that
// worked, else kinit's complaint.
inline std::string AdministratorTicket(const std::string& cache) {
    std::string error;
    Kinit("Administrator@" + SambaEnv("DC_REALM"), AuthFileSetting(SambaEnv("DC_AUTH"), "password"),
          cache, {}, &error);
    return error;
}

} // namespace kolmaro::test
