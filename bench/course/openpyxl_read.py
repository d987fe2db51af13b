# SPDX-License-Identifier: MIT
# openpyxl reading what the reader reads: the first visible sheet, up to 200 x
# 40 cells, each cell's value, font, fill, border and alignment, and the merged
# areas. Prints "NAME milliseconds-per-read" for each file.
import sys, time
from openpyxl import load_workbook

def read(path):
    wb = load_workbook(path)
    ws = next((s for s in wb.worksheets if s.sheet_state == "visible"), wb.worksheets[0])
    seen = 0
    for row in ws.iter_rows(min_row=1, max_row=min(ws.max_row, 200), max_col=min(ws.max_column, 40)):
        for cell in row:
            seen += (cell.value is not None) + bool(cell.font.b) + bool(cell.fill.fgColor.rgb) \
                    + bool(cell.border.top.style) + bool(cell.alignment.horizontal)
    merged = [str(r) for r in ws.merged_cells.ranges]
    return seen + len(merged)

for arg in sys.argv[1:]:
    name, path = arg.split("=", 1)
    read(path)
    runs, start = 0, time.perf_counter()
    while runs < 3 or time.perf_counter() - start < 2.0:
        read(path)
        runs += 1
    print(name, (time.perf_counter() - start) / runs * 1000.0)
