#pragma once
// The user's configuration directory moved for one test.
#include <QByteArray>
#include <QString>

namespace kolmaro::test {

// Points $XDG_CONFIG_HOME at `dir` while it lives, then puts back what was there (or nothing).
class ConfigHome {
public:
    explicit ConfigHome(const QString& dir);
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace kolmaro::test
