#!/usr/bin/python3
"""Reads a workbook back for the tests and prints it as JSON:
{"sheets": [{"name": ..., "rows": [[text, ...], ...], "types": [...]}, ...]}

  read_workbook.py openpyxl FILE   every sheet through openpyxl; "types" lists the cell data
                                   types met ("s" string, "n" number, "f" formula, ...)
  read_workbook.py layout FILE     every sheet's looks through openpyxl: {"name", "freeze" (the
                                   top-left cell of the scrolling pane, "" when none), "widths"
                                   ({column letter: width as stored}), "bold" ([cell, ...])}
  read_workbook.py csv DIR BASE    the CSV files LibreOffice wrote for each sheet of BASE.xlsx
                                   (BASE-SHEETNAME.csv), read with the csv module
Empty cells read as "".
"""
import csv
import json
import os
import re
import sys

# Cell text may carry characters as "_xHHHH_" escapes (the underscore itself as "_x005F_").
# openpyxl decodes them in shared strings but leaves them in inline strings, so they are decoded
# here as a conforming reader does.
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def unescape(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def read_openpyxl(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for ws in book.worksheets:
        rows, types = [], set()
        for row in ws.iter_rows():
            texts = []
            for cell in row:
                value = getattr(cell, "value", None)
                if value is None:
                    texts.append("")
                    continue
                types.add(cell.data_type)
                texts.append(unescape(value) if isinstance(value, str) else str(value))
            rows.append(texts)
        sheets.append({"name": ws.title, "rows": rows, "types": sorted(types)})
    return sheets


def read_layout(path):
    import openpyxl
    from openpyxl.utils import get_column_letter

    # Column widths and panes are read only by a full load, not in read-only mode.
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        # One entry may stand for a run of columns of the same width.
        widths = {
            get_column_letter(index): dim.width
            for dim in ws.column_dimensions.values()
            if dim.customWidth and dim.min is not None
            for index in range(dim.min, dim.max + 1)
        }
        bold = [
            cell.coordinate
            for row in ws.iter_rows()
            for cell in row
            if cell.font is not None and cell.font.b
        ]
        sheets.append({"name": ws.title, "freeze": ws.freeze_panes or "", "widths": widths,
                       "bold": bold})
    return sheets


def read_csv(folder, base):
    sheets = []
    prefix = base + "-"
    for name in sorted(os.listdir(folder)):
        if not (name.startswith(prefix) and name.endswith(".csv")):
            continue
        with open(os.path.join(folder, name), newline="", encoding="utf-8") as f:
            rows = [row for row in csv.reader(f)]
        sheets.append({"name": name[len(prefix):-4], "rows": rows, "types": []})
    return sheets


def main():
    csv.field_size_limit(1 << 30)
    if sys.argv[1] == "openpyxl":
        sheets = read_openpyxl(sys.argv[2])
    elif sys.argv[1] == "layout":
        sheets = read_layout(sys.argv[2])
    else:
        sheets = read_csv(sys.argv[2], sys.argv[3])
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


main()
