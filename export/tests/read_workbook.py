"""Reads a workbook back with openpyxl and prints what the tests check as JSON.

usage: read_workbook.py FILE ROWS      full dump of rows 1..ROWS and the sheet setup
       read_workbook.py FILE --tail    (read-only) number of rows and the last row
       read_workbook.py FILE --parts   the XML of each sheet (without its rows), the
                                       workbook and the document properties, as stored
"""
import json
import re
import sys
import zipfile
from xml.etree import ElementTree

import openpyxl
from openpyxl.utils import get_column_letter


def cell_facts(c):
    facts = {"v": c.value, "t": c.data_type}
    font = c.font
    if font is not None:
        facts["b"] = bool(font.b)
        facts["sz"] = float(font.sz) if font.sz is not None else None
    facts["h"] = c.alignment.horizontal if c.alignment is not None else None
    facts["fill"] = c.fill.patternType if c.fill is not None else None
    border = c.border
    facts["top"] = border.top.style if border is not None and border.top else None
    facts["bottom"] = border.bottom.style if border is not None and border.bottom else None
    return facts


def full(path, rows):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    max_row = ws.max_row  # before reading cells: reading creates them
    cells = {}
    for row in ws.iter_rows(min_row=1, max_row=rows, min_col=1, max_col=12):
        for c in row:
            if c.coordinate in ws.merged_cells and c.value is None:
                # covered cells of a merge carry no style of their own in openpyxl
                continue
            cells[c.coordinate] = cell_facts(c)
    widths = {}
    for col in range(1, 12):
        letter = get_column_letter(col)
        dim = ws.column_dimensions.get(letter)
        widths[letter] = dim.width if dim is not None else None
    heights = {str(r): ws.row_dimensions[r].height for r in range(1, rows + 1)}
    margins = ws.page_margins
    return {
        "sheets": wb.sheetnames,
        "max_row": max_row,
        "cells": cells,
        "merges": sorted(str(r) for r in ws.merged_cells.ranges),
        "widths": widths,
        "heights": heights,
        "orientation": ws.page_setup.orientation,
        "margins": [margins.left, margins.right, margins.top, margins.bottom],
        "footer_margin": margins.footer,
        "print_title_rows": ws.print_title_rows,
        "horizontalCentered": bool(ws.print_options.horizontalCentered),
    }


def tail(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    ws = wb.worksheets[0]
    count = 0
    last = None
    for values in ws.iter_rows(values_only=True):
        count += 1
        last = values
    return {"rows": count, "last": list(last) if last is not None else None}


def parts(path):
    """Each part's elements in document order: tag without namespace, attributes, text."""
    result = {}
    with zipfile.ZipFile(path) as z:
        sheets = sorted(n for n in z.namelist() if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", n))
        for name in sheets + ["xl/workbook.xml", "docProps/core.xml", "docProps/app.xml"]:
            xml = z.read(name).decode("utf-8")
            xml = re.sub(r"<sheetData>.*</sheetData>", "", xml, flags=re.S)
            result[name] = [{"tag": e.tag.split("}")[-1], "attrs": dict(e.attrib), "text": e.text}
                            for e in ElementTree.fromstring(xml).iter()]
    return result


def main():
    path = sys.argv[1]
    if sys.argv[2] == "--tail":
        result = tail(path)
    elif sys.argv[2] == "--parts":
        result = parts(path)
    else:
        result = full(path, int(sys.argv[2]))
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
