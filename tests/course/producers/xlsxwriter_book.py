# SPDX-License-Identifier: MIT
# Writes two workbooks with xlsxwriter: one in the 1904 date system with
# rich text, formulas with cached results, hidden rows and columns; and a
# fully styled sheet of 500 x 60 cells.
import sys, datetime, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1], {"date_1904": True})
ws = wb.add_worksheet("Sheet1")
bold = wb.add_format({"bold": True})
ws.write_rich_string("A1", "plain ", bold, "bold", " end")
ws.write_formula("B1", "=1+1", None, 2)
ws.write_formula("C1", "=TRUE()", None, True)
ws.write_formula("D1", '="a"&"b"', None, "ab")
ws.write_boolean("E1", False)
ws.write_datetime("A2", datetime.datetime(2024, 9, 1, 8, 30), wb.add_format({"num_format": "yyyy-mm-dd hh:mm"}))
ws.write_number("B2", 45536, wb.add_format({"num_format": "[$-804]yyyy\"年\"m\"月\"d\"日\""}))
ws.write_number("C2", 45536, wb.add_format({"num_format": "0.00\"d\""}))
ws.write_url("D2", "https://example.org/", string="link text")
ws.merge_range("A3:C4", "merged", wb.add_format({"align": "center", "valign": "vcenter"}))
ws.set_column("E:E", 20, None, {"hidden": True})
ws.set_row(4, 40, None, {"hidden": True})
ws.write("E5", "in hidden row and column")
ws.set_column("B:B", 0.5)
wb.close()

big = xlsxwriter.Workbook(sys.argv[2])
ws = big.add_worksheet("Big")
fmt = big.add_format({"bold": True, "font_color": "#112233", "bg_color": "#DDEEFF", "border": 1,
                      "align": "center", "valign": "top", "text_wrap": True, "font_name": "Arial"})
for r in range(500):
    for c in range(60):
        if c == 0 and 189 <= r <= 209:
            continue
        ws.write_number(r, c, r * 100 + c, fmt)
ws.merge_range(189, 0, 209, 0, "long", fmt)
ws.merge_range(204, 1, 205, 2, "below", fmt)
big.close()
