// SPDX-License-Identifier: MIT
#include "ui/core/utilities.h"

#include <QTest>

using namespace brimbell;
using namespace Qt::StringLiterals;

class TestUtilities : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hourMin_data();
    void hourMin();
    void compareVersion_data();
    void compareVersion();
};

void TestUtilities::hourMin_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("text");
    QTest::newRow("7:5") << 7 << 5 << u"07:05"_s;
    QTest::newRow("23:59") << 23 << 59 << u"23:59"_s;
    QTest::newRow("0:0") << 0 << 0 << u"00:00"_s;
    QTest::newRow("10:09") << 10 << 9 << u"10:09"_s;
    QTest::newRow("9:10") << 9 << 10 << u"09:10"_s;
}

void TestUtilities::hourMin() {
    QFETCH(int, hour);
    QFETCH(int, minute);
    QTEST(Utilities::getHourMinStr(hour, minute), "text");
}

void TestUtilities::compareVersion_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    QTest::newRow("2.inf: not a plain number, equal") << u"2.inf"_s << u"2.5"_s << 0;
    QTest::newRow("2.2 vs 2.inf") << u"2.2"_s << u"2.inf"_s << 0;
    QTest::newRow("2.2 vs 2.2.infinity") << u"2.2"_s << u"2.2.infinity"_s << 0;
    QTest::newRow("exponent is no plain number") << u"2.1e3"_s << u"2.9"_s << 0;
    QTest::newRow("sign is no plain number") << u"2.-1"_s << u"2.0"_s << 0;
    QTest::newRow("plus is no plain number") << u"2.+3"_s << u"2.1"_s << 0;
    QTest::newRow("hex is no plain number") << u"2.0x10"_s << u"2.9"_s << 0;
    QTest::newRow("longer than any double")
        << QString(u"2."_s + QString(400, u'9')) << QString(u"2."_s + QString(399, u'9') + u'8') << 1;
    QTest::newRow("long zero-padded equals") << QString(u"2."_s + QString(50, u'0') + u'7') << u"2.7"_s << 0;
    QTest::newRow("2.2.0 < 2.10") << u"2.2.0"_s << u"2.10"_s << -1;
    QTest::newRow("2.10 > 2.2.0") << u"2.10"_s << u"2.2.0"_s << 1;
    QTest::newRow("2.2.0 == 2.2") << u"2.2.0"_s << u"2.2"_s << 0;
    QTest::newRow("2.2 < 2.2.1") << u"2.2"_s << u"2.2.1"_s << -1;
    QTest::newRow("2.2 == 2.2.0.0") << u"2.2"_s << u"2.2.0.0"_s << 0;
    QTest::newRow("3 > empty") << u"3"_s << QString() << 1;
    QTest::newRow("empty < 3") << QString() << u"3"_s << -1;
    QTest::newRow("equal texts") << u"2.2.0"_s << u"2.2.0"_s << 0;
    QTest::newRow("both empty") << QString() << QString() << 0;
    QTest::newRow("leading zeros") << u"2.02"_s << u"2.2"_s << 0;
    QTest::newRow("major wins") << u"10.0"_s << u"9.99.99"_s << 1;
    QTest::newRow("non-number component is skipped") << u"2.x.1"_s << u"2.5.0"_s << 1;
    QTest::newRow("non-number never greater") << u"2.beta"_s << u"2.0"_s << 0;
    QTest::newRow("trailing non-number in b") << u"2.2"_s << u"2.2.rc"_s << 0;
}

void TestUtilities::compareVersion() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(Utilities::compareVersion(a, b), "result");
}

QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
