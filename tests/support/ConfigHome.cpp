#include "support/ConfigHome.h"

#include <QtGlobal>

namespace kolmaro::test {

ConfigHome::ConfigHome(const QString& dir)
    : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), old_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir.toLocal8Bit());
}

ConfigHome::~ConfigHome() {
    if (had_)
        qputenv("XDG_CONFIG_HOME", old_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

} // namespace kolmaro::test
