#pragma once
#include <vector>

#include "table/MarkupText.h"

class QColor;
class QFont;
class QPainter;
class QRect;
class QSize;

// Lays out and draws parsed cell markup with Qt's fonts.
namespace kolmaro::markup {

// Size of the laid-out lines with no width limit, `base` being the cell's font.
QSize MeasureMarkup(const std::vector<Line>& lines, const QFont& base);

// Draws the lines from the top left corner of `rect`, clipped to it.
void DrawMarkup(QPainter& painter, const QRect& rect, const std::vector<Line>& lines,
                const QFont& base, const QColor& textColor);

} // namespace kolmaro::markup
