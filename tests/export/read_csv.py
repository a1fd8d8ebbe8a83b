"""Prints the records of a CSV file as JSON, read by Python's csv module as UTF-8."""
import csv
import json
import sys

with open(sys.argv[1], newline="", encoding="utf-8", errors="strict") as f:
    records = list(csv.reader(f, strict=True))
json.dump(records, sys.stdout)
