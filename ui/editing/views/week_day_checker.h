// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/value_checker.h"

namespace brimbell {

class MessageCatalogue;

// The weekday picker (`weekDayChecker`): "周一" to "周五" (1 to 5), then
// "周六", "周日" (6 and 0). Names are translated when the picker is made.
// The list keeps Monday first and Sunday last.
class WeekDayChecker : public ValueChecker {
    Q_OBJECT
public:
    WeekDayChecker(MessageCatalogue& catalogue, Clock& clock, QWidget* parent = nullptr);
};

} // namespace brimbell
