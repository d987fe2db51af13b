// SPDX-License-Identifier: MIT
#include "ui/editing/views/month_checker.h"

namespace brimbell {

MonthChecker::MonthChecker(Clock& clock, QWidget* parent)
    : ValueChecker(
          PickerRules::Kind::Month, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12}},
          [](int m) { return QString::number(m); }, 34, clock, parent) {
    setObjectName(QStringLiteral("monthChecker"));
}

} // namespace brimbell
