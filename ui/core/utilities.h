// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell {

// Two small routines used across the UI layer.
namespace Utilities {
// "07:05" for 7 and 5: each number as it is from 10 up, else with a leading 0.
QString getHourMinStr(int hour, int minute);

// 1, 0 or -1 for version texts such as "2.2.0" and "2.10": components
// compared as numbers, missing ones count as 0; a component that is not
// a number is neither greater nor smaller than anything.
int compareVersion(const QString& a, const QString& b);
} // namespace Utilities

} // namespace brimbell
