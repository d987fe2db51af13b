# SPDX-License-Identifier: MIT
# The files of the workbook reader and timetable parser in ui/course/ (the
# brimbell_workbook library), shared with the separate fuzzing project.
set(BRIMBELL_WORKBOOK_FILES cell_ref sheet_colour sheet_preview timetable_parser workbook_package workbook_reader xml_scanner)
