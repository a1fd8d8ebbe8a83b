#pragma once
// Tables and files the export tests share.
#include <QDir>
#include <QIODevice>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "table/ReportTable.h"

namespace kolmaro::testing {

struct NamedText {
    const char* name;
    std::string text;
    // The text as a reader of the UTF-8 file gets it, where that differs.
    std::optional<std::string> asRead = std::nullopt;
};

// Texts that break careless writers and readers: separators, quotes, line breaks of every kind,
// markup, entities, non-ASCII, bytes that are not UTF-8 and one long cell.
inline std::vector<NamedText> HostileTexts() {
    std::string longText;
    while (longText.size() < 10 * 1024)
        longText += "long, \"quoted\" <b>text</b> & more; ";
    return {
        {"comma", "Smith, John"},
        {"quotes", "say \"hi\" twice \"\""},
        {"leading quote", "\"Bob"},
        {"CR LF with comma", "line 1,\r\nline 2"},
        {"CR LF without comma", "line 1\r\nline 2"},
        {"LF alone", "first\nsecond"},
        {"CR alone", "first\rsecond"},
        {"lone space", " "},
        {"empty", ""},
        {"script", "<script>document.title='pwned'</script>"},
        {"image", "<img src=x onerror=\"document.title='pwned'\">"},
        {"entity", "&amp;"},
        {"non-ASCII", "J\xC3\xBCrgen M\xC3\xBCller \xE2\x80\x93 \xC5\x81\xC3\x93"
                      "D\xC5\xB9 "
                      "\xE6\x9D\xB1\xE4\xBA\xAC"},
        {"not UTF-8", "caf\xE9 \xC3", "caf\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"tab", "a\tb"},
        {"long", longText},
    };
}

// The main window's table with the hostile texts spread over every column, the fixed column
// and the header row included, one of them in each cell of the diagonal: row r, stored column
// c holds text (r + c) mod n. Stored column 3 is hidden.
inline void FillHostileTable(ReportTable& table) {
    const std::vector<NamedText> texts = HostileTexts();
    const int n = static_cast<int>(texts.size());
    table.SetRowCount(n + 1);
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c < 18; ++c)
            table.SetCell(c, r, texts[static_cast<std::size_t>((r + c) % n)].text);
    table.ConcealColumn(3);
}

// The texts a reader gets from the shown cells of a table filled by FillHostileTable, row by row.
inline std::vector<std::vector<std::string>> HostileCellsAsRead(const ReportTable& table) {
    const std::vector<NamedText> texts = HostileTexts();
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.RowCount(); ++r) {
        rows.emplace_back();
        for (int d = 0; d < table.ColCount(); ++d) {
            const std::string& cell = table.Cell(table.StoredColumnOf(d), r);
            for (const NamedText& t : texts)
                if (t.text == cell)
                    rows.back().push_back(t.asRead.value_or(t.text));
        }
    }
    return rows;
}

// The shown cells of a table, row by row.
inline std::vector<std::vector<std::string>> ShownCells(const ReportTable& table) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.RowCount(); ++r) {
        rows.emplace_back();
        for (int d = 0; d < table.ColCount(); ++d)
            rows.back().push_back(table.Cell(table.StoredColumnOf(d), r));
    }
    return rows;
}

// A device that takes `capacity` bytes and then refuses, as a full disk does.
class FullDevice final : public QIODevice {
public:
    explicit FullDevice(qint64 capacity) : capacity_(capacity) { open(QIODevice::WriteOnly); }
    std::string written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        if (static_cast<qint64>(written.size()) + len > capacity_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written.append(data, static_cast<std::size_t>(len));
        return len;
    }

private:
    qint64 capacity_;
};

// The names in a folder, hidden ones included: a temporary file left behind shows here.
inline QStringList FolderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace kolmaro::testing
