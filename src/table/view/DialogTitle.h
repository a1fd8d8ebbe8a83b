#pragma once
#include <QString>

class QMessageBox;
class QWidget;

namespace kolmaro {

// The width a window needs for its title bar to show `title` in full: the title in the bold face
// and size that window managers commonly draw titles in, with room for the window icon and the
// title bar's buttons. A window whose width follows its contents alone can be narrower than
// that, and the window manager then cuts its title.
int TitleBarWidth(const QString& title);

// Makes a window with a layout at least as wide as its title bar needs for its title.
void MakeRoomForTitle(QWidget& window);

// The same for a message box, which sizes itself from its texts when shown; call it after the
// box's title, texts and buttons are set.
void MakeRoomForTitle(QMessageBox& box);

} // namespace kolmaro
