"""Prints the cells of the HTML tables in a file as JSON rows, read by Python's html.parser as
UTF-8, and every tag name met; a cell that holds one <br> and nothing else is empty."""
import html.parser
import json
import sys


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.tags = set()
        self.cell = None

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = []
        elif tag == "br" and self.cell is not None:
            self.cell.append(None)

    def handle_endtag(self, tag):
        self.tags.add(tag)
        if tag == "td" and self.cell is not None:
            if self.cell == [None]:
                text = ""
            else:
                text = "".join("\n" if part is None else part for part in self.cell)
            self.rows[-1].append(text)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


with open(sys.argv[1], encoding="utf-8", errors="strict", newline="") as f:
    text = f.read()
parser = Cells()
parser.feed(text)
parser.close()
json.dump({"rows": parser.rows, "tags": sorted(parser.tags)}, sys.stdout)
