// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/sheet_preview.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace brimbell {

// What readWorkbookPreview gives: a preview, or the reason there is none.
struct WorkbookReadResult {
    std::optional<SheetPreview> preview;
    // "EMPTY_WORKBOOK" for a workbook without worksheets; otherwise a short
    // English reason beginning "not a workbook" or "workbook refused".
    QString error;

    bool ok() const { return preview.has_value(); }
};

// Reads the first visible worksheet (else the first) of an .xlsx workbook's
// bytes into a preview of at most maxRows x maxCols cells. The bytes come
// from outside: packages and parts beyond the package limits, DTDs and deep
// nesting are refused; nothing is partly returned.
namespace WorkbookReader {
inline constexpr int maxRows = 200;
inline constexpr int maxCols = 40;
} // namespace WorkbookReader

WorkbookReadResult readWorkbookPreview(const QByteArray& bytes);

// The text of a number as shown: the shortest decimal that reads back as the
// same double (1, 0.5, 1234567, 1e+21).
QString numberText(double value);
// True when the number-format code shows a date or a time.
bool isDateFormatCode(const QString& code);
// "YYYY-MM-DD" and, unless the time is midnight, " hh:mm"; empty when the
// serial is outside the years 1 to 9999.
QString serialDateText(double serial, bool date1904);

} // namespace brimbell
