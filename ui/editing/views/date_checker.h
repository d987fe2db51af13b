// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/value_checker.h"

namespace brimbell {

// The day-of-month picker (`dateChecker`): 1 to 10, 11 to 20, 21 to 30 and
// 31, as bare numbers; lunar days while cc is on (day 31 stays offered).
class DateChecker : public ValueChecker {
    Q_OBJECT
public:
    explicit DateChecker(Clock& clock, QWidget* parent = nullptr);
};

} // namespace brimbell
