#pragma once
#include <string>

namespace kolmaro {

// Whether a window system is there to show a box on: a Qt platform chosen explicitly
// (QT_QPA_PLATFORM) other than "offscreen" and "minimal", which draw nowhere a person could see
// or answer, or else a display named in the environment (DISPLAY, WAYLAND_DISPLAY).
bool DisplayAvailable();

// Tells an error that stops the program before its window opens, such as an unreadable
// --directory file, or that ends it, such as running out of memory: on standard error as
// "kolmaro: message", and, when a display is there, in the standard error box as well, since a
// program started from its desktop entry has no terminal to read. Returns `status`, the
// program's exit status.
int ReportStartupError(int argc, char** argv, const std::string& message, int status,
                       bool display = DisplayAvailable());

} // namespace kolmaro
