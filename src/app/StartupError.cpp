#include "app/StartupError.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "app/ErrorBox.h"

namespace kolmaro {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool DisplayAvailable() {
    if (Set("QT_QPA_PLATFORM")) {
        std::string platform = std::getenv("QT_QPA_PLATFORM");
        platform = platform.substr(0, platform.find(':'));
        return platform != "offscreen" && platform != "minimal";
    }
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

int ReportStartupError(int argc, char** argv, const std::string& message, int status,
                       bool display) {
    std::fprintf(stderr, "kolmaro: %s\n", message.c_str());
    std::fflush(stderr);
    if (!display)
        return status;
    // The window's application may not exist yet: errors found before it are shown through one
    // of their own.
    try {
        std::unique_ptr<QApplication> app;
        if (QApplication::instance() == nullptr) {
            app = std::make_unique<QApplication>(argc, argv);
            QApplication::setApplicationName(QStringLiteral("Kolmaro"));
        }
        ShowErrorBox(nullptr, message);
    } catch (const std::bad_alloc&) {
        // Out of memory the box cannot be had; the message is on standard error already.
    }
    return status;
}

} // namespace kolmaro
