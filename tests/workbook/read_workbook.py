#!/usr/bin/env python3
"""Prints a saved workbook as JSON for the workbook tests: its sheets, the active
one, and for each sheet every cell of its used block (kind, value, number format)
and its column entries (span, width, number format)."""

import json
import sys

try:
    import openpyxl
except ImportError:
    sys.stderr.write("python3-openpyxl is missing: run scripts/install-deps\n")
    sys.exit(3)


def main(path):
    # Given a file object: by name, openpyxl refuses a file ending in .xls.
    with open(path, "rb") as f:
        book = openpyxl.load_workbook(f)
    out = {"sheets": book.sheetnames, "active": book.active.title, "cells": {}, "columns": {}}
    for sheet in book.worksheets:
        out["cells"][sheet.title] = {
            cell.coordinate: {"type": cell.data_type, "value": cell.value,
                              "format": cell.number_format}
            for row in sheet.iter_rows() for cell in row
        }
        out["columns"][sheet.title] = {
            key: {"min": dim.min, "max": dim.max, "width": dim.width,
                  "format": dim.number_format}
            for key, dim in sheet.column_dimensions.items()
        }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
