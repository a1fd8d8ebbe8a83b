#pragma once
#include <QIcon>
#include <QImage>

namespace kolmaro {

// The program's picture at `size` pixels square: a report sheet with a header row.
QImage ProgramImage(int size);

// The program icon, for the windows and the About box.
QIcon ProgramIcon();

} // namespace kolmaro
