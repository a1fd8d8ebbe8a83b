// libFuzzer target for the markup renderer's parser: the whole input is one cell text. Only
// crashes, sanitizer reports and hangs count.
#include "table/MarkupText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view cell(reinterpret_cast<const char*>(data), size);
    kolmaro::markup::PlainTextOf(kolmaro::markup::ParseMarkup(cell));
    return 0;
}
