// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/value_checker.h"

namespace brimbell {

// The month picker (`monthChecker`): 1 to 10, then 11 and 12, as bare
// numbers; lunar months while cc is on.
class MonthChecker : public ValueChecker {
    Q_OBJECT
public:
    explicit MonthChecker(Clock& clock, QWidget* parent = nullptr);
};

} // namespace brimbell
