#include "StartupError.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ErrorBox.h"

namespace kolmaro {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool DisplayAvailable() {
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

int ReportStartupError(int argc, char** argv, const std::string& message, int status) {
    std::fprintf(stderr, "kolmaro: %s\n", message.c_str());
    std::fflush(stderr);
    if (!DisplayAvailable())
        return status;
    // The window's application may not exist yet: errors found before it are shown through one
    // of their own.
    std::unique_ptr<QApplication> app;
    if (QApplication::instance() == nullptr) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Kolmaro"));
    }
    ShowErrorBox(nullptr, message);
    return status;
}

} // namespace kolmaro
