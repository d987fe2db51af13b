// SPDX-License-Identifier: MIT
#include "ui/alarms/lunar_calendar.h"

#include <array>

namespace brimbell {

namespace {

constexpr int years = LunarCalendar::lastYear - LunarCalendar::firstYear + 1;

// One word per lunar year. Bits 0-3: the month followed by a leap month (0 for
// none); bits 15 down to 4: months 1 to 12, set for 30 days; bit 16: the leap
// month has 30 days.
// clang-format off
constexpr std::array<int, years> monthTable{
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2, // 1900
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977, // 1910
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970, // 1920
    0x06566, 0x0d4a0, 0x0ea50, 0x16a95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950, // 1930
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557, // 1940
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5b0, 0x14573, 0x052b0, 0x0a9a8, 0x0e950, 0x06aa0, // 1950
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0, // 1960
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b6a0, 0x195a6, // 1970
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570, // 1980
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x05ac0, 0x0ab60, 0x096d5, 0x092e0, // 1990
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5, // 2000
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930, // 2010
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530, // 2020
    0x05aa0, 0x076a3, 0x096d0, 0x04afb, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45, // 2030
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0, // 2040
    0x14b63, 0x09370, 0x049f8, 0x04970, 0x064b0, 0x168a6, 0x0ea50, 0x06b20, 0x1a6c4, 0x0aae0, // 2050
    0x092e0, 0x0d2e3, 0x0c960, 0x0d557, 0x0d4a0, 0x0da50, 0x05d55, 0x056a0, 0x0a6d0, 0x055d4, // 2060
    0x052d0, 0x0a9b8, 0x0a950, 0x0b4a0, 0x0b6a6, 0x0ad50, 0x055a0, 0x0aba4, 0x0a5b0, 0x052b0, // 2070
    0x0b273, 0x06930, 0x07337, 0x06aa0, 0x0ad50, 0x14b55, 0x04b60, 0x0a570, 0x054e4, 0x0d160, // 2080
    0x0e968, 0x0d520, 0x0daa0, 0x16aa6, 0x056d0, 0x04ae0, 0x0a9d4, 0x0a2d0, 0x0d150, 0x0f252, // 2090
    0x0d520,                                                                                   // 2100
};
// clang-format on

constexpr int wordOf(int y) {
    return monthTable[std::size_t(y - LunarCalendar::firstYear)];
}

constexpr int yearDays(int y) {
    const int word = wordOf(y);
    int days = 348;
    for (int mask = 0x8000; mask > 0x8; mask >>= 1)
        days += (word & mask) ? 1 : 0;
    if (word & 0xf)
        days += (word & 0x10000) ? 30 : 29;
    return days;
}

// Day offset (from 1900-01-31) of the first day of each lunar year, and one
// past the last: the year walk done once, so a conversion is a search.
constexpr std::array<int, years + 1> yearStart = [] {
    std::array<int, years + 1> starts{};
    int offset = 0;
    for (int i = 0; i < years; ++i) {
        starts[std::size_t(i)] = offset;
        offset += yearDays(LunarCalendar::firstYear + i);
    }
    starts[std::size_t(years)] = offset;
    return starts;
}();

const qint64 epochJd = QDate(1900, 1, 31).toJulianDay();

} // namespace

int LunarCalendar::monthWord(int y) {
    return (y < firstYear || y > lastYear) ? 0 : wordOf(y);
}

int LunarCalendar::monthDays(int y, int m) {
    if (m < 1 || m > 12)
        return 0;
    return (monthWord(y) & (0x10000 >> m)) ? 30 : 29;
}

int LunarCalendar::leapMonth(int y) {
    return monthWord(y) & 0xf;
}

int LunarCalendar::leapDays(int y) {
    if (leapMonth(y) == 0)
        return 0;
    return (monthWord(y) & 0x10000) ? 30 : 29;
}

int LunarCalendar::lYearDays(int y) {
    return (y < firstYear || y > lastYear) ? 0 : yearDays(y);
}

std::optional<LunarCalendar::Date> LunarCalendar::solar2lunar(int year, int month, int day) {
    if (year < firstYear || year > lastYear)
        return std::nullopt;
    return solar2lunar(QDate(year, month, day));
}

std::optional<LunarCalendar::Date> LunarCalendar::solar2lunar(const QDate& date) {
    if (!date.isValid() || date.year() < firstYear || date.year() > lastYear)
        return std::nullopt;
    const qint64 offset64 = date.toJulianDay() - epochJd;
    if (offset64 < 0)
        return std::nullopt;
    int offset = int(offset64);

    // The lunar year: the last one that starts on or before the date. Lunar
    // years average a solar year, so the guess is off by one at most.
    int index = int(qint64(offset) * 10000 / 3652422);
    if (index > years - 1)
        index = years - 1;
    while (index > 0 && yearStart[std::size_t(index)] > offset)
        --index;
    while (index < years - 1 && yearStart[std::size_t(index) + 1] <= offset)
        ++index;
    const int y = firstYear + index;
    offset -= yearStart[std::size_t(index)];

    // Months in calendar order, the leap month right after the month it follows.
    const int word = wordOf(y);
    const int leap = word & 0xf;
    const int leapLength = (word & 0x10000) ? 30 : 29;
    int m = 1;
    bool isLeap = false;
    for (;;) {
        const int length = isLeap ? leapLength : ((word & (0x10000 >> m)) ? 30 : 29);
        if (offset < length)
            break;
        offset -= length;
        if (!isLeap && m == leap) {
            isLeap = true;
        } else {
            isLeap = false;
            ++m;
        }
        if (m > 12)
            return std::nullopt; // cannot happen while the year walk holds
    }
    return Date{y, m, offset + 1, isLeap};
}

} // namespace brimbell
