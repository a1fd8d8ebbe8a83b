// libFuzzer target for the sort's rules over cell texts: number classification, the number and
// date-time readings, the column order and the row sort itself. The first byte picks a locale; the
// rest is cells separated by NULs. Only crashes, sanitizer reports and hangs count.
#include "locale/RegionalSettings.h"
#include "table/ReportTable.h"
#include "table/SortRows.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

kolmaro::RegionalSettings SettingsFor(std::uint8_t choice) {
    kolmaro::RegionalSettings rs;
    switch (choice % 3) {
    case 1:
        rs.shortDateFormat = "dd/mm/yyyy";
        rs.longTimeFormat = "hh:nn:ss";
        rs.dateSeparator = '.';
        rs.decimalSeparator = ',';
        rs.thousandSeparator = '.';
        break;
    case 2:
        rs.shortDateFormat = "mm/dd/yyyy";
        rs.longTimeFormat = "hh:nn:ss AMPM";
        break;
    default:
        break;
    }
    return rs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const kolmaro::RegionalSettings rs = SettingsFor(data[0]);
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> cells;
    for (;;) {
        const std::size_t split = input.find('\0');
        cells.emplace_back(input.substr(0, split));
        if (split == std::string_view::npos)
            break;
        input.remove_prefix(split + 1);
    }
    std::vector<std::string_view> views;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        kolmaro::ClassifyNumberText(cells[i], rs);
        kolmaro::ReadDateTimeText(cells[i], rs);
        views.emplace_back(cells[i]);
    }
    const kolmaro::ColumnOrder order(views, rs);
    for (std::size_t i = 0; i < cells.size(); ++i)
        order.Compare(i, (i + 1) % cells.size());
    kolmaro::ReportTableSettings settings;
    settings.colCount = 2;
    settings.rowCount = static_cast<int>(cells.size()) + 1;
    kolmaro::ReportTable table(settings);
    for (std::size_t i = 0; i < cells.size(); ++i)
        table.SetCell(1, static_cast<int>(i) + 1, cells[i]);
    table.SetSortColumn(1);
    kolmaro::SortRowsByColumn(table, rs);
    return 0;
}
