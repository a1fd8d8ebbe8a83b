#pragma once
#include "print/TPrintsettings.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

namespace kolmaro {

// The installed face that stands in for a font name of the settings file. "MS Sans Serif", the
// window's own font in the design, is the face the window uses here; any other name is what
// fontconfig matches it with, which takes "Arial" to the metric-compatible Liberation Sans.
// Needs a QGuiApplication.
QString PrintFontFamily(std::string_view name);

// `font` as a Qt font: the stand-in face, the size in points and the styles.
QFont PrintQFont(const PrintFont& font);

// A settings colour: 0x00BBGGRR, or a system colour (top bit set) taken from the application's
// palette.
QColor PrintQColor(TColor color);

} // namespace kolmaro
