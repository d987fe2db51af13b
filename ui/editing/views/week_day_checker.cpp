// SPDX-License-Identifier: MIT
#include "ui/editing/views/week_day_checker.h"

#include "ui/core/message_catalogue.h"

namespace brimbell {

namespace {

// Supplies the shared picker with its weekday rows, a 52-wide cell and a label function. The day
// number is both the stored value and the index into the key table, so Sunday (0) comes first
// there although its cell is last.
QString dayKey(int day) {
    static const QStringList keys = {QStringLiteral("周日"), QStringLiteral("周一"), QStringLiteral("周二"),
                                     QStringLiteral("周三"), QStringLiteral("周四"), QStringLiteral("周五"),
                                     QStringLiteral("周六")};
    return keys.value(day);
}

} // namespace

WeekDayChecker::WeekDayChecker(MessageCatalogue& catalogue, Clock& clock, QWidget* parent)
    : ValueChecker(
          PickerRules::Kind::WeekDay, {{1, 2, 3, 4, 5}, {6, 0}},
          [&catalogue](int day) { return catalogue.t(dayKey(day)); }, 52, clock, parent) {
    setObjectName(QStringLiteral("weekDayChecker"));
}

} // namespace brimbell
