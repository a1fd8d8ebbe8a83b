#pragma once
#include <string>

namespace kolmaro {

// The kolmaro(1) manual page in man(7) markup, made from the window's and the command-line
// report's --help texts, so that the two never say different things. `version` goes in the
// page's footer.
std::string ManPageFromHelp(const std::string& windowHelp, const std::string& reportHelp,
                            const std::string& version);

} // namespace kolmaro
