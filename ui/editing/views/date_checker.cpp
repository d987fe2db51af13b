// SPDX-License-Identifier: MIT
#include "ui/editing/views/date_checker.h"

namespace brimbell {

namespace {

// Lays out the days of the month in rows of ten and hands them to ValueChecker with plain numbers
// as labels. Rows start at 1, 11, 21 and 31, and the limit of 31 leaves the last with one day.
QList<QList<int>> dayRows() {
    QList<QList<int>> rows;
    for (int start = 1; start <= 31; start += 10) {
        QList<int> row;
        for (int d = start; d < start + 10 && d <= 31; ++d)
            row.append(d);
        rows.append(row);
    }
    return rows;
}

} // namespace

DateChecker::DateChecker(Clock& clock, QWidget* parent)
    : ValueChecker(
          PickerRules::Kind::Date, dayRows(), [](int d) { return QString::number(d); }, 34, clock, parent) {
    setObjectName(QStringLiteral("dateChecker"));
}

} // namespace brimbell
