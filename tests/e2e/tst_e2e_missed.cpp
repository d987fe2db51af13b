// SPDX-License-Identifier: MIT
// The built program, started two hours after it last ran with a daily alarm
// of one hour ago in its cache: at once one popup lists the alarm that did
// not ring, and the alarm itself rings nothing late.
#include "tests/support/program_process.h"
#include "tests/support/x_windows.h"
#include "ui/core/local_storage.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace brimbell;
using namespace xwindows;
using brimbell::test::ProgramProcess;

class TestE2eMissed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aStartAfterTwoHoursListsTheAlarmOfOneHourAgo();
};

void TestE2eMissed::aStartAfterTwoHoursListsTheAlarmOfOneHourAgo() {
    ProgramProcess program;
    QVERIFY(program.profile().isValid());
    const QString appDir = program.profile().appDir();

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addSecs(-3600);
    const QString name = QStringLiteral("早会 & 打卡");
    const QJsonObject content{{QStringLiteral("type"), QStringLiteral("day")},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("time"), QJsonArray{due.toString(QStringLiteral("HH:mm"))}},
                              {QStringLiteral("once"), false},
                              {QStringLiteral("systemAction"), QStringLiteral("shutdown")},
                              {QStringLiteral("ring"), 6}};
    const QJsonObject record{{QStringLiteral("id"), QStringLiteral("e2e-missed")},
                             {QStringLiteral("category"), QStringLiteral("0")},
                             {QStringLiteral("on_state"), 1},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("display_order"), 1}};
    {
        LocalStorage storage(appDir);
        QVERIFY(storage.isOpen());
        QVERIFY(
            storage.set(QStringLiteral("null_alarmData_0"),
                        QString::fromUtf8(QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact))));
        QVERIFY(storage.set(QStringLiteral("lastPassAt"),
                            QString::number(now.addSecs(-2 * 3600).toMSecsSinceEpoch())));
    }

    program.setEnv(QStringLiteral("BRIMBELL_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
    // Signed out (the cache above is the one of no account), and no system
    // bus either.
    program.setEnv(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/brimbell-no-system-bus"));
    QVERIFY2(program.start(), qPrintable(program.error()));

    QString output;
    const QString listed = QStringLiteral("[missed] did not ring: ") + name + QStringLiteral(" at ") +
                           due.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     output = program.output();
                     // Until the stack has placed it: one popup in its first slot.
                     const QList<Geometry> shown = popupsOf(program.pid());
                     return output.contains(listed) && shown.size() == 1 &&
                            shown.first().x == 1920 - 300 - 10 && shown.first().y == 1080 - 190;
                 },
                 15000),
             qPrintable(output));
    // One popup, in the stack's first slot at the bottom-right corner.
    const QList<Geometry> popups = popupsOf(program.pid());
    QCOMPARE(popups.size(), 1);
    QCOMPARE(popups.first().x, 1920 - 300 - 10);
    QCOMPARE(popups.first().y, 1080 - 190);
    QVERIFY2(output.contains(QStringLiteral("[missed] 1 alarms did not ring between")), qPrintable(output));
    // Nothing of it ran late: no ring, no shutdown asked for.
    QVERIFY2(!output.contains(QStringLiteral("[runner]")), qPrintable(output));
    QCOMPARE(program.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestE2eMissed)
#include "tst_e2e_missed.moc"
