// libFuzzer target for the snapshot reader that --compare runs on a file it is given: the input is
// the file's text. Only crashes, sanitizer reports and hangs count; a refused text is an answer.
#include "export/JsonCursor.h"
#include "export/SnapshotFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool headerOnly : {true, false}) {
        try {
            kolmaro::ReadSnapshot(text, headerOnly);
        } catch (const kolmaro::EJsonSyntax&) {
        }
    }
    return 0;
}
