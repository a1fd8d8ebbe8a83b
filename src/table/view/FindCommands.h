#pragma once

class QWidget;

namespace kolmaro {

class TReportGrid;

// Find First: asks for a text and options in the Find dialog and makes the first match the
// grid's current cell, or says "Text not found". Enter in the text box finds the first match and
// then the next ones while the dialog stays open; Cancel changes nothing more.
void FindFirst1Click(TReportGrid& grid, QWidget* parent);
// Find Next: makes the next match with the last text and options current, or says
// "Text not found".
void FindNext1Click(TReportGrid& grid, QWidget* parent);

} // namespace kolmaro
