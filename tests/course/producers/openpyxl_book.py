# SPDX-License-Identifier: MIT
# Writes a workbook with openpyxl: every value kind, merges, sizes, fonts,
# fills, borders, theme colours with tints, a hidden first sheet.
import sys, datetime
from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill, Border, Side, Alignment, Color
wb = Workbook()
first = wb.active
first.title = "Hidden"
first["A1"] = "not this one"
first.sheet_state = "hidden"
ws = wb.create_sheet("Data")
ws["A1"] = "text"
ws["B1"] = 1
ws["C1"] = 0.5
ws["D1"] = 1234567
ws["E1"] = True
ws["F1"] = "=1+1"
ws["A2"] = datetime.date(2024, 9, 1)
ws["B2"] = datetime.datetime(2024, 9, 1, 8, 30)
ws["C2"] = "#N/A"
ws["D2"] = -0.000001
ws["A3"] = "fonts"
ws["A3"].font = Font(name="Arial", size=12, bold=True, italic=True, underline="single", strike=True,
                     color="FFFF0000")
ws["B3"].fill = PatternFill("solid", fgColor="FF00B050")
ws["C3"].fill = PatternFill("solid", fgColor="8000B050")
ws["D3"].fill = PatternFill("solid", fgColor="00FFFFFF")
ws["E3"] = "tint"
ws["E3"].font = Font(color=Color(theme=4, tint=0.4))
ws["F3"].fill = PatternFill("solid", fgColor=Color(theme=4, tint=-0.25))
ws["A4"] = "merged"
ws.merge_cells("A4:B5")
ws["A6"] = "hidden row"
ws.row_dimensions[6].hidden = True
ws.row_dimensions[3].height = 30
ws.column_dimensions["A"].width = 20
ws.column_dimensions["C"].hidden = True
ws["A7"] = "borders"
ws["A7"].border = Border(top=Side(style="thin", color="FF333333"), right=Side(style="medium"),
                         bottom=Side(style="dashed", color="FF0000FF"), left=Side(style="double"))
ws["B7"].border = Border(top=Side(style="hair"), bottom=Side(style="slantDashDot"))
ws["A8"] = "centre"
ws["A8"].alignment = Alignment(horizontal="center", vertical="center", wrap_text=True)
ws["B8"] = "indent"
ws["B8"].alignment = Alignment(horizontal="left", indent=2)
ws["C8"] = 5
ws["C8"].alignment = Alignment(horizontal="general")
ws["D8"] = 5
ws["E8"] = "top"
ws["E8"].alignment = Alignment(vertical="top", horizontal="distributed")
wb.save(sys.argv[1])
