// SPDX-License-Identifier: MIT
// The built program rings an alarm from its local cache: its popup window
// appears at the bottom-right corner within a second of the minute, titled
// with the alarm's name, and its sound plays.
#include "tests/support/program_process.h"
#include "tests/support/x_windows.h"
#include "ui/core/local_storage.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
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

namespace {

// Whether a PulseAudio server answers at all.
bool soundServerReachable() {
    QProcess x;
    x.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return x.waitForFinished(5000) && x.exitStatus() == QProcess::NormalExit && x.exitCode() == 0;
}

// Whether the process plays into the PulseAudio server right now.
bool soundPlaying(qint64 pid) {
    return run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")})
        .contains(QStringLiteral("application.process.id = \"%1\"").arg(pid));
}

} // namespace

class TestE2eAlarm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dayAlarmRingsAtItsMinute();
};

void TestE2eAlarm::dayAlarmRingsAtItsMinute() {
    ProgramProcess program;
    QVERIFY(program.profile().isValid());
    const QString appDir = program.profile().appDir();

    // A day alarm for the next minute, already in the cache of "no account".
    QDateTime now = QDateTime::currentDateTime();
    if (now.time().second() >= 55) { // leave the program time to start before the minute
        QTest::qWait((61 - now.time().second()) * 1000);
        now = QDateTime::currentDateTime();
    }
    const QDateTime due = now.addSecs(60 - now.time().second()).addMSecs(-now.time().msec());
    const QString name = QStringLiteral("起床 & 晨跑 100%");
    const QJsonObject content{{QStringLiteral("type"), QStringLiteral("day")},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("time"), QJsonArray{due.toString(QStringLiteral("HH:mm"))}},
                              {QStringLiteral("once"), false},
                              {QStringLiteral("ring"), 6}};
    const QJsonObject record{{QStringLiteral("id"), QStringLiteral("e2e-1")},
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
    }

    // Nothing listens there: the alarm rings from the cache alone. Signed
    // out (no session bus, so no credential store), whatever other tests
    // left there: a token would sign this user in as its account, whose
    // cache is not the one written above.
    program.setEnv(QStringLiteral("BRIMBELL_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
    QVERIFY2(program.start(), qPrintable(program.error()));

    // Watch for the popup until two seconds past the minute.
    QList<Geometry> popups;
    qint64 seenAt = 0;
    while (QDateTime::currentDateTime() < due.addSecs(2)) {
        popups = popupsOf(program.pid());
        if (!popups.isEmpty()) {
            seenAt = QDateTime::currentMSecsSinceEpoch();
            break;
        }
        QTest::qWait(50);
    }
    QString output = program.output();
    QVERIFY2(!popups.isEmpty(), qPrintable(output));
    const QString when = QStringLiteral("due %1, seen %2\n%3")
                             .arg(due.toString(Qt::ISODateWithMs),
                                  QDateTime::fromMSecsSinceEpoch(seenAt).toString(Qt::ISODateWithMs), output);
    QVERIFY2(seenAt >= due.toMSecsSinceEpoch(), qPrintable(when));
    QVERIFY2(seenAt - due.toMSecsSinceEpoch() <= 1000, qPrintable(when));
    // The program's lines come through a pipe and may trail the window.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     output = program.output();
                     return output.contains(QStringLiteral("[runner] showAlarm -> ") + name);
                 },
                 5000),
             qPrintable(output));

    // Bottom-right corner of the 1920 x 1080 screen, 10 px from the right edge.
    const Geometry g = popups.first();
    QCOMPARE(g.x, 1920 - 300 - 10);
    QCOMPARE(g.y, 1080 - 190);

    // The sound: a stream into the null sink. scripts/test runs this once
    // more with no sound server reachable: the popup is there all the same,
    // and the ring says it cannot play.
    if (soundServerReachable()) {
        QTRY_VERIFY_WITH_TIMEOUT(soundPlaying(program.pid()), 5000);
    } else {
        QVERIFY2(program.waitForOutput(QStringLiteral("[sound] cannot play qrc:/sounds/brook1.mp3"), 5000),
                 qPrintable(program.output()));
        QCOMPARE(program.process().state(), QProcess::Running);
    }
}

QTEST_GUILESS_MAIN(TestE2eAlarm)
#include "tst_e2e_alarm.moc"
