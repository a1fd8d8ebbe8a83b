#include "export/JsonFile.h"

#include <ostream>
#include <vector>

#include "base/Utf8Text.h"
#include "table/ReportTable.h"

namespace kolmaro {

void AppendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        if (const std::size_t len = Utf8SequenceLength(text, i); len != 0) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        out += "\xEF\xBF\xBD";
        ++i;
    }
}

void WriteJson(const ReportTable& table, std::ostream& out) {
    std::vector<std::string> keys;
    std::vector<int> stored;
    for (int c = 0; c < table.ColCount(); ++c) {
        stored.push_back(table.StoredColumnOf(c));
        std::string key = "\"";
        AppendJsonString(key, table.Cell(stored.back(), 0));
        key += "\": \"";
        keys.push_back(std::move(key));
    }
    out << '[';
    std::string line;
    for (int row = table.FixedRows(); row < table.RowCount(); ++row) {
        line.assign(row == table.FixedRows() ? "\n  {" : ",\n  {");
        for (std::size_t c = 0; c < keys.size(); ++c) {
            if (c != 0)
                line += ", ";
            line += keys[c];
            AppendJsonString(line, table.Cell(stored[c], row));
            line += '"';
        }
        line += '}';
        out << line;
    }
    out << (table.RowCount() > table.FixedRows() ? "\n]\n" : "]\n");
}

} // namespace kolmaro
