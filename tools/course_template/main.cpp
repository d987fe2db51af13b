// SPDX-License-Identifier: MIT
// Builds the built-in course timetable (assets/templates/course-template.xlsx):
// one sheet "课程表" in a dark look, with a shared-string table, a style sheet
// and the standard Office theme. Usage: brimbell_course_template OUT.xlsx
#include <cstdio>
#include <cstring>
#include <ctime>
#include <xlsxwriter.h>

namespace {

// Builds the timetable workbook in memory and writes it out at the end. It first makes one format
// per kind of cell, then sets the column widths, the header row and one row per entry of a period
// table, choosing each cell's format from that entry. The workbook owns the sheet and the formats,
// and workbook_close both saves the file and frees them, so it has to be the last call on any of
// them.
constexpr const char* fontName = "微软雅黑";

// libxlsxwriter stores a width w as trunc(((w * 7 + 5) / 7) * 256) / 256
// characters, adding the cell padding; this hands it the width that comes
// back out as exactly `chars` characters.
double storedWidth(double chars) {
    // For 13 characters this gives about 12.2862; the library's formula turns that into 13.0005,
    // or 3328.128 steps of 1/256, which truncates to 3328 and so to exactly 13. Without the extra
    // 0.0005 a rounding error could drop the result to 3327 steps.
    return chars - 5.0 / 7.0 + 0.0005;
}

struct Cell {
    const char* text; // nullptr: a styled cell without a value
    lxw_format* format;
};

lxw_format* makeFormat(lxw_workbook* wb, bool bold, double size, lxw_color_t colour, lxw_color_t fill,
                       bool wrap) {
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, fontName);
    format_set_font_size(f, size);
    if (bold)
        format_set_bold(f);
    format_set_font_color(f, colour);
    // In a solid pattern the foreground colour is what fills the cell, so the fill goes there and
    // not into the background colour.
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_fg_color(f, fill);
    // Horizontal and vertical alignment are kept as separate settings, so the second call does not
    // undo the first.
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (wrap)
        format_set_text_wrap(f);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, 0x333333);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.xlsx\n", argv[0]);
        return 2;
    }
    // This sets up the workbook in memory; an output path that cannot be written shows up as an
    // error from workbook_close.
    lxw_workbook* wb = workbook_new(argv[1]);
    if (!wb) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // A fixed creation time keeps the file the same from build to build.
    lxw_doc_properties props;
    // Properties that are not set below must be null rather than leftover stack contents, since
    // the library reads the whole structure.
    std::memset(&props, 0, sizeof props);
    props.created = 1735689600; // 2025-01-01 00:00 UTC
    workbook_set_properties(wb, &props);

    lxw_worksheet* ws = workbook_add_worksheet(wb, "课程表");

    lxw_format* headCorner = makeFormat(wb, true, 11, 0xC0C0C0, 0x2A2A2A, false);
    lxw_format* head = makeFormat(wb, true, 11, 0xC0C0C0, 0x2A2A2A, true);
    lxw_format* otherLabel = makeFormat(wb, true, 11, 0x9A9A9A, 0x262626, false);
    lxw_format* otherTime = makeFormat(wb, false, 10, 0x808080, 0x262626, true);
    lxw_format* otherCourse = makeFormat(wb, false, 11, 0xB4B4B4, 0x262626, true);
    lxw_format* classLabel = makeFormat(wb, true, 11, 0xA8A8A8, 0x242424, false);
    lxw_format* classTime = makeFormat(wb, false, 10, 0x808080, 0x242424, true);
    lxw_format* emptyEven = makeFormat(wb, false, 11, 0xB4B4B4, 0x1E1E1E, true); // rows 4, 6, 10, 12
    lxw_format* emptyOdd = makeFormat(wb, false, 11, 0xB4B4B4, 0x232323, true);  // rows 5, 7, 9, 11
    lxw_format* maths = makeFormat(wb, true, 11, 0xB4B4B4, 0x22313F, true);
    lxw_format* english = makeFormat(wb, true, 11, 0xB4B4B4, 0x38301F, true);
    lxw_format* programming = makeFormat(wb, true, 11, 0xB4B4B4, 0x223426, true);
    lxw_format* sports = makeFormat(wb, true, 11, 0xB4B4B4, 0x2E2539, true);

    worksheet_set_column(ws, 0, 0, storedWidth(13), nullptr);
    worksheet_set_column(ws, 1, 1, storedWidth(15), nullptr);
    worksheet_set_column(ws, 2, 6, storedWidth(13), nullptr);

    const char* header[7] = {"节次", "时间", "周一", "周二", "周三", "周四", "周五"};
    worksheet_set_row(ws, 0, 26, nullptr);
    for (lxw_col_t c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, c, header[c], c == 0 ? headCorner : head);

    // Holds one sheet row. courseCol is a zero-based sheet column, so 2 is Monday and 6 is Friday;
    // 0 can mean "none" because column 0 holds the label and is never compared. A row has room for
    // one course at most.
    struct Period {
        const char* label;
        const char* time;
        bool isClass;
        lxw_col_t courseCol; // 0: none
        const char* course;
        lxw_format* courseFormat;
    };
    // A course lasting two periods is listed twice and gets two separate cells, not a merged one.
    // Adding or removing an entry changes the row count and the sections that the template check
    // expects.
    const Period periods[] = {
        {"早操", "06:40-07:00", false, 0, nullptr, nullptr},
        {"晨读", "07:10-07:50", false, 0, nullptr, nullptr},
        {"1", "08:00-08:45", true, 2, "高等数学", maths},
        {"2", "08:55-09:40", true, 2, "高等数学", maths},
        {"3", "10:00-10:45", true, 4, "大学英语", english},
        {"4", "10:55-11:40", true, 4, "大学英语", english},
        {"午休", "12:00-14:00", false, 0, nullptr, nullptr},
        {"5", "14:10-14:55", true, 6, "程序设计", programming},
        {"6", "15:05-15:50", true, 6, "程序设计", programming},
        {"7", "16:05-16:50", true, 5, "体育", sports},
        {"8", "17:00-17:45", true, 5, "体育", sports},
        {"课外活动", "17:50-18:30", false, 0, nullptr, nullptr},
        {"晚自习", "19:00-20:30", false, 0, nullptr, nullptr},
    };
    lxw_row_t row = 1;
    for (const Period& p : periods) {
        // Rows count from 0 in the library but from 1 in the sheet; the banding follows the sheet
        // number, so period "1" at row 3 is sheet row 4 and takes the even shade.
        const int sheetRow = int(row) + 1;
        worksheet_set_row(ws, row, p.isClass ? 26 : 24, nullptr);
        worksheet_write_string(ws, row, 0, p.label, p.isClass ? classLabel : otherLabel);
        worksheet_write_string(ws, row, 1, p.time, p.isClass ? classTime : otherTime);
        lxw_format* empty = !p.isClass ? otherCourse : (sheetRow % 2 == 0 ? emptyEven : emptyOdd);
        for (lxw_col_t c = 2; c < 7; ++c) {
            // Cells without a course are still written as blanks, because the fill and border
            // belong to the cell and would otherwise be missing.
            if (p.courseCol == c)
                worksheet_write_string(ws, row, c, p.course, p.courseFormat);
            else
                worksheet_write_blank(ws, row, c, empty);
        }
        ++row;
    }

    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], lxw_strerror(err));
        return 1;
    }
    return 0;
}
