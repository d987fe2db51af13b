// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <optional>

namespace brimbell {

// Solar (Gregorian) to Chinese lunar dates from a table of month lengths for
// the lunar years 1900 to 2100; lunar 1900 begins on 1900-01-31. Pure date
// arithmetic: no time of day, no time zone, no state.
namespace LunarCalendar {
struct Date {
    int lYear = 0;  // 1900..2100
    int lMonth = 0; // 1..12; a leap month carries the number of the month it follows
    int lDay = 0;   // 1..30
    bool isLeap = false;
    friend bool operator==(const Date&, const Date&) = default;
};

inline constexpr int firstYear = 1900;
inline constexpr int lastYear = 2100;

// No date before 1900-01-31 or after the year 2100, nor for an invalid
// solar date (31 April).
std::optional<Date> solar2lunar(int year, int month, int day);
std::optional<Date> solar2lunar(const QDate& date);

// The table word of lunar year y (firstYear..lastYear), 0 outside.
int monthWord(int y);
// Length of ordinary month m (1..12) of year y: 29 or 30.
int monthDays(int y, int m);
// The month followed by a leap month in year y, 0 for none.
int leapMonth(int y);
// Length of the leap month, 0 when there is none.
int leapDays(int y);
int lYearDays(int y);
} // namespace LunarCalendar

} // namespace brimbell
