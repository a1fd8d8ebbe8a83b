#pragma once
#include <string>
#include <string_view>

namespace kolmaro {

// How a cell's text is shown and measured, decided from the text alone.
enum class CellKind { Plain, Formula, RichText, Markup };

// The kind of `text`; markup is only recognised when `enableHtml` is set.
CellKind CellTextKind(std::string_view text, bool enableHtml);

// The visible characters of a rich-text (RTF) cell: control words, groups of document
// properties and braces are dropped, paragraph and line breaks become CR, \tab a tab, and a
// \'hh escape is the character of byte hh in the Windows ANSI code page (1252), as UTF-8.
std::string RtfToPlainText(std::string_view rtf);

} // namespace kolmaro
