// SPDX-License-Identifier: MIT
#include "ui/alarms/lunar_calendar.h"

#include <QDate>
#include <QHash>
#include <QTest>

namespace LunarCalendar = brimbell::LunarCalendar;

namespace {

// A second reading of the table, kept apart from the converter on purpose:
// it walks forwards from lunar 1900-01-01 (solar 1900-01-31), laying every
// month of every year end to end with QDate, and remembers what each solar
// day should convert to. It never counts days between dates.
struct Expected {
    // The lunar year, month and day. A leap month has the same number as the month before it, so
    // only the flag tells the two apart.
    int y, m, d;
    bool leap;
};

// Returns the expected lunar date for each solar day, keyed by Julian day, and appends the solar
// first day of each month, leap months included, to firstDays in calendar order.
QHash<qint64, Expected> forwardDerivation(QList<QDate>* firstDays) {
    QHash<qint64, Expected> byJulianDay;
    QDate cursor(1900, 1, 31);
    for (int y = 1900; y <= 2100; ++y) {
        const int word = LunarCalendar::monthWord(y);
        // The low four bits hold the number of the month that is followed by a leap month, or 0
        // for none. The loop below starts at 1, so 0 matches no month.
        const int leapAfter = word & 0xf;
        QList<std::tuple<int, bool, int>> months; // number, leap, length
        for (int m = 1; m <= 12; ++m) {
            // Bits 15 down to 4 are months 1 to 12, a set bit meaning 30 days and a clear one 29.
            // Month 1 reads bit 15 and month 12 reads bit 4. Bit 16 gives the length of the leap
            // month in the same way.
            months.append({m, false, ((word >> (16 - m)) & 1) ? 30 : 29});
            if (m == leapAfter)
                months.append({m, true, ((word >> 16) & 1) ? 30 : 29});
        }
        for (const auto& [m, leap, length] : months) {
            // The first day has to be noted before the inner loop moves the cursor to the start of
            // the next month.
            firstDays->append(cursor);
            for (int d = 1; d <= length; ++d) {
                byJulianDay.insert(cursor.toJulianDay(), Expected{y, m, d, leap});
                cursor = cursor.addDays(1);
            }
        }
    }
    return byJulianDay;
}

// Gives the result as one line such as "2023 2 1 leap", so a failed comparison prints readable
// dates and a missing result can be compared like the others.
QString show(const std::optional<LunarCalendar::Date>& l) {
    if (!l)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3 %4")
        .arg(l->lYear)
        .arg(l->lMonth)
        .arg(l->lDay)
        .arg(l->isLeap ? QLatin1String("leap") : QLatin1String("-"));
}

} // namespace

class TestLunarCalendar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownDates_data() {
        QTest::addColumn<QDate>("solar");
        QTest::addColumn<QString>("lunar");
        QTest::newRow("first day") << QDate(1900, 1, 31) << QStringLiteral("1900 1 1 -");
        // The day before the first one the table knows gives no result; it is not clamped to the
        // first.
        QTest::newRow("before the table") << QDate(1900, 1, 30) << QStringLiteral("none");
        // Lunar month 12 of 2100 begins on this day and runs into 2101, but the converter stops
        // with the solar year, so the next row gives none.
        QTest::newRow("last day") << QDate(2100, 12, 31) << QStringLiteral("2100 12 1 -");
        QTest::newRow("after the table") << QDate(2101, 1, 1) << QStringLiteral("none");
        QTest::newRow("far before") << QDate(1899, 12, 31) << QStringLiteral("none");
        // Four rows follow one leap month across both of its borders. Month 2 ends on day 30, then
        // the count starts again at day 1 with the flag set, and after 29 days month 3 begins
        // without it.
        QTest::newRow("2023 month 2 day 30") << QDate(2023, 3, 21) << QStringLiteral("2023 2 30 -");
        QTest::newRow("2023 leap 2 starts") << QDate(2023, 3, 22) << QStringLiteral("2023 2 1 leap");
        QTest::newRow("2023 leap 2 ends") << QDate(2023, 4, 19) << QStringLiteral("2023 2 29 leap");
        QTest::newRow("2023 month 3 starts") << QDate(2023, 4, 20) << QStringLiteral("2023 3 1 -");
        QTest::newRow("2020 leap 4 starts") << QDate(2020, 5, 23) << QStringLiteral("2020 4 1 leap");
        QTest::newRow("2020 month 5 starts") << QDate(2020, 6, 21) << QStringLiteral("2020 5 1 -");
        // A solar day before the lunar new year still belongs to the lunar year before, here 2023
        // for a day in February 2024.
        QTest::newRow("lunar 2023 ends on 30") << QDate(2024, 2, 9) << QStringLiteral("2023 12 30 -");
        QTest::newRow("lunar 2024 begins") << QDate(2024, 2, 10) << QStringLiteral("2024 1 1 -");
        QTest::newRow("lunar 2024 ends on 29") << QDate(2025, 1, 28) << QStringLiteral("2024 12 29 -");
        QTest::newRow("lunar 2025 begins") << QDate(2025, 1, 29) << QStringLiteral("2025 1 1 -");
        QTest::newRow("2033 leap 11") << QDate(2033, 12, 22) << QStringLiteral("2033 11 1 leap");
        // New year's days everybody knows, as a check on the table itself.
        QTest::newRow("new year 1950") << QDate(1950, 2, 17) << QStringLiteral("1950 1 1 -");
        QTest::newRow("new year 2000") << QDate(2000, 2, 5) << QStringLiteral("2000 1 1 -");
        QTest::newRow("new year 2008") << QDate(2008, 2, 7) << QStringLiteral("2008 1 1 -");
        QTest::newRow("new year 2020") << QDate(2020, 1, 25) << QStringLiteral("2020 1 1 -");
        QTest::newRow("new year 2023") << QDate(2023, 1, 22) << QStringLiteral("2023 1 1 -");
        QTest::newRow("new year 2026") << QDate(2026, 2, 17) << QStringLiteral("2026 1 1 -");
    }
    void knownDates() {
        QFETCH(QDate, solar);
        QFETCH(QString, lunar);
        QCOMPARE(show(LunarCalendar::solar2lunar(solar)), lunar);
        // The overload that takes three numbers has to agree with the one that takes a QDate, also
        // outside the table.
        QCOMPARE(show(LunarCalendar::solar2lunar(solar.year(), solar.month(), solar.day())), lunar);
    }

    // Impossible dates give no result. They are not rolled over, so 31 April does not become 1
    // May.
    void invalidSolarDates() {
        QVERIFY(!LunarCalendar::solar2lunar(2023, 4, 31));
        QVERIFY(!LunarCalendar::solar2lunar(2023, 2, 29));
        QVERIFY(!LunarCalendar::solar2lunar(2023, 13, 1));
        QVERIFY(!LunarCalendar::solar2lunar(2023, 0, 0));
        QVERIFY(!LunarCalendar::solar2lunar(QDate()));
    }

    void everyMonthStartAndEveryDayMatchesForwardWalk() {
        QList<QDate> firstDays;
        const QHash<qint64, Expected> expected = forwardDerivation(&firstDays);
        QCOMPARE(firstDays.first(), QDate(1900, 1, 31));
        // 201 years of twelve months would be there without any leap month, so more than that
        // shows that leap months were laid out too.
        QVERIFY(firstDays.size() > 201 * 12);

        for (const QDate& first : std::as_const(firstDays)) {
            // The forward walk covers lunar 2100 to its end, which lies in solar 2101, where the
            // converter gives no result.
            if (first.year() > 2100)
                break;
            const auto l = LunarCalendar::solar2lunar(first);
            QVERIFY2(l && l->lDay == 1, qPrintable(first.toString(Qt::ISODate) % u' ' % show(l)));
            const Expected& e = expected.value(first.toJulianDay());
            QCOMPARE(l->lYear, e.y);
            QCOMPARE(l->lMonth, e.m);
            QCOMPARE(l->isLeap, e.leap);
        }

        int checked = 0;
        for (QDate d(1900, 1, 31); d.year() <= 2100; d = d.addDays(1)) {
            const auto l = LunarCalendar::solar2lunar(d);
            const auto it = expected.constFind(d.toJulianDay());
            QVERIFY2(it != expected.constEnd() && l, qPrintable(d.toString(Qt::ISODate)));
            // A single message with the day and the result, since four separate comparisons would
            // not say which of the more than 73,000 days is wrong.
            if (l->lYear != it->y || l->lMonth != it->m || l->lDay != it->d || l->isLeap != it->leap)
                QFAIL(qPrintable(d.toString(Qt::ISODate) % u" gave " % show(l)));
            ++checked;
        }
        // daysTo leaves out one of the two ends, hence the added 1. The count shows that the loop
        // really reached the last day.
        QCOMPARE(checked, int(QDate(1900, 1, 31).daysTo(QDate(2100, 12, 31)) + 1));
    }

    void derivedQuantities() {
        QCOMPARE(LunarCalendar::leapMonth(2023), 2);
        QCOMPARE(LunarCalendar::leapDays(2023), 29);
        QCOMPARE(LunarCalendar::monthDays(2023, 2), 30);
        QCOMPARE(LunarCalendar::leapMonth(2024), 0);
        QCOMPARE(LunarCalendar::leapDays(2024), 0);
        // The length of a lunar year is the distance between two new year's days: 354 days for
        // 2024, and 384 for 2023 with its leap month.
        QCOMPARE(LunarCalendar::lYearDays(2024), int(QDate(2024, 2, 10).daysTo(QDate(2025, 1, 29))));
        QCOMPARE(LunarCalendar::lYearDays(2023), int(QDate(2023, 1, 22).daysTo(QDate(2024, 2, 10))));
        // Month 0 and a year before the table both give 0 and do not read stray bits or memory
        // outside the table.
        QCOMPARE(LunarCalendar::monthDays(2023, 0), 0);
        QCOMPARE(LunarCalendar::monthWord(1899), 0);
    }
};

QTEST_GUILESS_MAIN(TestLunarCalendar)
#include "tst_lunar_calendar.moc"
