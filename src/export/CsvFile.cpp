#include "export/CsvFile.h"

#include <QIODevice>

#include <array>
#include <span>
#include <vector>

#include "export/Utf8Text.h"
#include "table/ReportTable.h"

namespace kolmaro {

namespace {

// Rows are gathered into pieces of about this size before they go to the device.
constexpr std::size_t kChunkBytes = 1024 * 1024;

// What a byte asks of a field: quotes (a comma, a double quote, CR or LF) or a check of its
// UTF-8 (any byte above 127). One pass over a cell with this table finds both.
enum : unsigned char { kNeedsQuotes = 1, kNotAscii = 2 };
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> table{};
    for (const unsigned char c : {',', '"', '\r', '\n'})
        table[c] = kNeedsQuotes;
    for (int c = 0x80; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = kNotAscii;
    return table;
}();

} // namespace

void AppendCsvField(std::string& line, std::string_view text) {
    if (text.empty()) {
        line += "\"\"";
        return;
    }
    unsigned char needs = 0;
    for (const char c : text)
        needs |= kByteClass[static_cast<unsigned char>(c)];
    if (needs == 0) {
        line.append(text);
        return;
    }
    if ((needs & kNeedsQuotes) == 0) {
        AppendValidUtf8(line, text);
        return;
    }
    line += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            AppendValidUtf8(line, text.substr(start, i + 1 - start));
            line += '"';
            start = i + 1;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // A line break inside a field is LF alone, as spreadsheets write it.
            AppendValidUtf8(line, text.substr(start, i - start));
            start = i + 1;
        }
    }
    AppendValidUtf8(line, text.substr(start));
    line += '"';
}

bool WriteCsv(const ReportTable& table, QIODevice& device, const ExportProgress& progress) {
    std::vector<int> stored;
    for (int d = 0; d < table.ColCount(); ++d)
        stored.push_back(table.StoredColumnOf(d));
    const int rows = table.RowCount();
    std::string chunk;
    chunk.reserve(kChunkBytes * 2);
    for (int r = 0; r < rows; ++r) {
        const std::span<const std::string> texts = table.RowTexts(r);
        for (std::size_t d = 0; d < stored.size(); ++d) {
            if (d > 0)
                chunk += ',';
            const auto s = static_cast<std::size_t>(stored[d]);
            AppendCsvField(chunk,
                           s < texts.size() ? std::string_view(texts[s]) : std::string_view());
        }
        chunk += "\r\n";
        if (chunk.size() >= kChunkBytes) {
            WriteToDevice(device, chunk);
            chunk.clear();
        }
        if (progress && !progress(r + 1, rows))
            return false;
    }
    WriteToDevice(device, chunk);
    return true;
}

bool WriteCsvFile(const ReportTable& table, const std::string& fileName,
                  const ExportProgress& progress) {
    return WriteFileAtomically(
        fileName, [&](QIODevice& device) { return WriteCsv(table, device, progress); });
}

} // namespace kolmaro
