#pragma once
#include <vector>

#include "table/MarkupText.h"

class QColor;
class QFont;
class QPaintDevice;
class QPainter;
class QRect;
class QSize;

// Lays out and draws parsed cell markup with Qt's fonts.
namespace kolmaro::markup {

// Size of the laid-out lines with no width limit, `base` being the cell's font. Laid out with
// the font metrics of `device` and its resolution, in its pixels; null: the screen's.
QSize MeasureMarkup(const std::vector<Line>& lines, const QFont& base,
                    const QPaintDevice* device = nullptr);

// Draws the lines from the top left corner of `rect`, clipped to it, laid out as MeasureMarkup
// lays them out for `device`.
void DrawMarkup(QPainter& painter, const QRect& rect, const std::vector<Line>& lines,
                const QFont& base, const QColor& textColor, const QPaintDevice* device = nullptr);

} // namespace kolmaro::markup
