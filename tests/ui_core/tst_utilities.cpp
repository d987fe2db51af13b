// SPDX-License-Identifier: MIT
#include "ui/core/utilities.h"

#include <QTest>

using namespace brimbell;

// Table tests for the two-digit hour and minute text and for the ordering of version strings,
// whose result is -1, 0 or 1. Versions are compared component by component from the left, and the
// first difference decides. A missing component counts as zero, and one that isn't made of plain
// digits counts as neither greater nor smaller than its counterpart.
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
    QTest::newRow("7:5") << 7 << 5 << QStringLiteral("07:05");
    QTest::newRow("23:59") << 23 << 59 << QStringLiteral("23:59");
    QTest::newRow("0:0") << 0 << 0 << QStringLiteral("00:00");
    QTest::newRow("10:09") << 10 << 9 << QStringLiteral("10:09");
    QTest::newRow("9:10") << 9 << 10 << QStringLiteral("09:10");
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
    QTest::newRow("2.inf: not a plain number, equal")
        << QStringLiteral("2.inf") << QStringLiteral("2.5") << 0;
    QTest::newRow("2.2 vs 2.inf") << QStringLiteral("2.2") << QStringLiteral("2.inf") << 0;
    QTest::newRow("2.2 vs 2.2.infinity") << QStringLiteral("2.2") << QStringLiteral("2.2.infinity") << 0;
    // Read as a floating-point number, 1e3 would be 1000 and beat 9. The sign and hex rows below
    // guard against the same kind of lenient parsing.
    QTest::newRow("exponent is no plain number") << QStringLiteral("2.1e3") << QStringLiteral("2.9") << 0;
    QTest::newRow("sign is no plain number") << QStringLiteral("2.-1") << QStringLiteral("2.0") << 0;
    QTest::newRow("plus is no plain number") << QStringLiteral("2.+3") << QStringLiteral("2.1") << 0;
    QTest::newRow("hex is no plain number") << QStringLiteral("2.0x10") << QStringLiteral("2.9") << 0;
    // Both numbers lie beyond the range of a double, where they would turn into equal infinities.
    // Only the last of 400 digits differs, 9 against 8, so the digits themselves must be compared.
    QTest::newRow("longer than any double") << QString(QStringLiteral("2.") + QString(400, u'9'))
                                            << QString(QStringLiteral("2.") + QString(399, u'9') + u'8') << 1;
    // Leading zeros must not count towards the length: 51 digits here equal the single digit 7.
    QTest::newRow("long zero-padded equals")
        << QString(QStringLiteral("2.") + QString(50, u'0') + u'7') << QStringLiteral("2.7") << 0;
    // The second components decide, 2 against 10. Compared as text, "10" would sort before "2" and
    // give the opposite result.
    QTest::newRow("2.2.0 < 2.10") << QStringLiteral("2.2.0") << QStringLiteral("2.10") << -1;
    QTest::newRow("2.10 > 2.2.0") << QStringLiteral("2.10") << QStringLiteral("2.2.0") << 1;
    QTest::newRow("2.2.0 == 2.2") << QStringLiteral("2.2.0") << QStringLiteral("2.2") << 0;
    QTest::newRow("2.2 < 2.2.1") << QStringLiteral("2.2") << QStringLiteral("2.2.1") << -1;
    QTest::newRow("2.2 == 2.2.0.0") << QStringLiteral("2.2") << QStringLiteral("2.2.0.0") << 0;
    QTest::newRow("3 > empty") << QStringLiteral("3") << QString() << 1;
    QTest::newRow("empty < 3") << QString() << QStringLiteral("3") << -1;
    QTest::newRow("equal texts") << QStringLiteral("2.2.0") << QStringLiteral("2.2.0") << 0;
    QTest::newRow("both empty") << QString() << QString() << 0;
    QTest::newRow("leading zeros") << QStringLiteral("2.02") << QStringLiteral("2.2") << 0;
    QTest::newRow("major wins") << QStringLiteral("10.0") << QStringLiteral("9.99.99") << 1;
    // x against 5 decides nothing, so the comparison goes on to 1 against 0 and gives 1.
    QTest::newRow("non-number component is skipped")
        << QStringLiteral("2.x.1") << QStringLiteral("2.5.0") << 1;
    QTest::newRow("non-number never greater") << QStringLiteral("2.beta") << QStringLiteral("2.0") << 0;
    // The missing third component counts as zero, but rc is no number, so the versions stay equal.
    QTest::newRow("trailing non-number in b") << QStringLiteral("2.2") << QStringLiteral("2.2.rc") << 0;
}

void TestUtilities::compareVersion() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(Utilities::compareVersion(a, b), "result");
}

QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
