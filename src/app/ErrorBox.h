#pragma once
#include <string>

#include "base/MessageText.h"

class QWidget;

namespace kolmaro {

// The application's standard error box: the application title, the stop icon and one OK button.
void ShowErrorBox(QWidget* parent, const std::string& message);

// Runs one command handler. Whatever it throws ends the command and is shown in the error box;
// nothing leaves the handler, since Qt does not let exceptions cross its event loop.
template <class Handler> void RunHandler(QWidget* parent, Handler&& handler);

void ShowCurrentException(QWidget* parent);

template <class Handler> void RunHandler(QWidget* parent, Handler&& handler) {
    try {
        handler();
    } catch (...) {
        ShowCurrentException(parent);
    }
}

} // namespace kolmaro
