// SPDX-License-Identifier: MIT
// Skipping one ring: the scheduler leaves out the skipped occurrence (popup,
// command line and system action alike), rings the ones after it, and drops
// the skip once its moment has passed, in the cache and on the service.

#include "alarm_harness.h"
#include "ui/alarms/ring_rules.h"
#include "ui/service/endpoints.h"

#include <QTest>

using namespace brimbell;
using namespace brimbell::test;

namespace {

// The skip goes inside content, next to the alarm's own settings, and not at the top level beside
// on_state.
QJsonObject record(const QString& id, const QString& contentText, const QJsonValue& skipNext = {}) {
    QJsonObject content = QJsonDocument::fromJson(contentText.toUtf8()).object();
    if (!skipNext.isUndefined())
        content.insert(QStringLiteral("skipNext"), skipNext);
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), 1},
                       {QStringLiteral("content"), content}};
}

} // namespace

// Each test stores records first, then starts the scheduler at a chosen moment, runs it forward
// and reads what was recorded: rings, popups, commands and requests. The start moment comes before
// the first expected ring, so nothing is missed.
class TestSkipNext : public QObject {
    Q_OBJECT

    std::unique_ptr<SchedulerRun> run_;

    // Valid only between init() and cleanup(), since run_ is empty outside them.
    Engine& e() { return *run_->engine; }
    const Engine& e() const { return *run_->engine; }
    void startAt(const QString& moment) { run_->startAt(moment); }
    void runUntil(const QString& moment) { run_->runUntil(moment); }
    QStringList rings() const { return run_->ringMoments(QStringLiteral("MM-dd HH:mm")); }
    // Returns a copy in call order, so a list taken earlier does not grow when the scheduler sends
    // more.
    QList<QJsonObject> updates() const {
        QList<QJsonObject> out;
        for (const auto& call : e().requester.calls)
            if (call.path == Endpoints::recordUpdate)
                out.append(call.body.toObject());
        return out;
    }
    // In a request, content travels as JSON text inside a string, unlike the nested object built
    // by record(), so it needs a second parse.
    static QJsonObject sentContent(const QJsonObject& body) {
        return QJsonDocument::fromJson(body.value(QStringLiteral("content")).toString().toUtf8()).object();
    }

private Q_SLOTS:
    void initTestCase() { fixTimeZone(); }
    // QtTest calls this before every data row, so no row sees the cache, popups or requests of the
    // one before.
    void init() {
        run_ = std::make_unique<SchedulerRun>();
        QVERIFY(run_->dir.isValid());
    }
    void cleanup() { run_.reset(); }

    // 2024-05-06 is a Monday.
    void skippedRingIsLeftOut_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("daily skipped rings the day after")
            << R"({"type":"day","name":"a","time":["07:00"]})"
            << "2024-05-06 07:00"
            << "2024-05-07 08:00" << QStringList{QStringLiteral("05-07 07:00")};
        // The control for the row above: same alarm and same end, but no skip, so the 6 May ring
        // comes back.
        QTest::newRow("daily not skipped rings both days")
            << R"({"type":"day","name":"a","time":["07:00"]})"
            << ""
            << "2024-05-07 08:00"
            << QStringList{QStringLiteral("05-06 07:00"), QStringLiteral("05-07 07:00")};
        // The skip names a moment, not a day, so 09:00 on the same date still rings.
        QTest::newRow("only the skipped one of two times")
            << R"({"type":"day","name":"a","time":["07:00","09:00"]})"
            << "2024-05-06 07:00"
            << "2024-05-06 10:00" << QStringList{QStringLiteral("05-06 09:00")};
        // Of 07:00, 07:30 and 08:00 only the middle one is left out, and the run ends at 08:10,
        // before 08:30 could add another.
        QTest::newRow("half-hourly skips one half hour")
            << R"({"type":"halfOrOne","name":"a","freq":[true,true]})"
            << "2024-05-06 07:30"
            << "2024-05-06 08:10"
            << QStringList{QStringLiteral("05-06 07:00"), QStringLiteral("05-06 08:00")};
        // Weekday 1 is Monday, so the next chance after 6 May is 13 May.
        QTest::newRow("weekly skipped waits a week")
            << R"({"type":"week","name":"a","freq":[1],"time":["07:00"]})"
            << "2024-05-06 07:00"
            << "2024-05-13 08:00" << QStringList{QStringLiteral("05-13 07:00")};
        QTest::newRow("past skip is ignored")
            << R"({"type":"day","name":"a","time":["07:00"]})"
            << "2024-05-05 07:00"
            << "2024-05-06 08:00" << QStringList{QStringLiteral("05-06 07:00")};
    }
    void skippedRingIsLeftOut() {
        QFETCH(QString, content);
        QFETCH(QString, skip);
        QFETCH(QString, until);
        QFETCH(QStringList, expected);
        // A default QJsonValue is JSON null, not undefined, so a row with an empty skip stores
        // skipNext as null, which reads as no skip.
        const QJsonValue skipNext = skip.isEmpty() ? QJsonValue() : QJsonValue(double(at(skip)));
        e().put(QStringLiteral("0"), QJsonArray{record(QStringLiteral("1"), content, skipNext)});
        // Half a minute before the first ring, so 07:00 is reached while the scheduler is running
        // and not at its start.
        startAt(QStringLiteral("2024-05-06 06:59:30"));
        runUntil(until);
        QCOMPARE(rings(), expected);
    }

    // The skipped ring of a weekly alarm that shuts the computer down and
    // runs a command: neither happens; without the skip both do.
    void skippedRingRunsNoSystemAction_data() {
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<QStringList>("commands");
        // The comparison is ordered: the command is expected before the shutdown.
        QTest::newRow("skipped") << true << QStringList{};
        QTest::newRow("not skipped") << false
                                     << QStringList{QStringLiteral("exec_command:echo hi"),
                                                    QStringLiteral("shutdown_system")};
    }
    void skippedRingRunsNoSystemAction() {
        QFETCH(bool, skipped);
        QFETCH(QStringList, commands);
        const QString content = QStringLiteral(
            R"({"type":"week","name":"a","freq":[1],"time":["07:00"],"systemAction":"shutdown","exec":"echo hi"})");
        // Approved in both rows, so the empty list of the skipped row comes from the skip and not
        // from a missing approval.
        e().approvals.approve(QStringLiteral("echo hi"));
        e().put(QStringLiteral("0"),
                QJsonArray{record(QStringLiteral("1"), content,
                                  skipped ? QJsonValue(double(at(QStringLiteral("2024-05-06 07:00"))))
                                          : QJsonValue())});
        startAt(QStringLiteral("2024-05-06 06:59:30"));
        runUntil(QStringLiteral("2024-05-06 07:01:30"));
        QCOMPARE(e().commands(), commands);
        QCOMPARE(e().popups.shown.size(), skipped ? 0 : 1);
    }

    // Once the skipped ring went by, the skip is gone: from the cache at
    // once, from the service by an update with the content without it.
    void skipIsDroppedOnceItsRingWentBy_data() {
        QTest::addColumn<QString>("skip");
        QTest::newRow("at its ring") << "2024-05-06 07:00";
        // The scheduler never reaches this moment while running, so the drop cannot depend on
        // seeing the skipped ring go by.
        QTest::newRow("already past at start") << "2024-05-01 07:00";
        // 06:40 matches no time of the alarm and lies before the start, so no occurrence would
        // ever use this skip up.
        QTest::newRow("a ring that never came (time edited)") << "2024-05-06 06:40";
    }
    void skipIsDroppedOnceItsRingWentBy() {
        QFETCH(QString, skip);
        e().put(QStringLiteral("0"),
                QJsonArray{record(QStringLiteral("1"),
                                  QStringLiteral(R"({"type":"day","name":"a","once":true,"time":["07:00"]})"),
                                  double(at(skip)))});
        startAt(QStringLiteral("2024-05-06 06:59:30"));
        // Stops inside the skipped minute: in the first row the skip must be gone by 07:00:30,
        // without waiting for 07:01.
        runUntil(QStringLiteral("2024-05-06 07:00:30"));
        const QJsonObject cached = AlarmRecord::content(e().cached(QStringLiteral("0"), 0));
        QVERIFY(!RingRules::skipNext(cached));
        const QList<QJsonObject> sent = updates();
        // Checked before first() is called, which needs a non-empty list. The update that clears
        // the skip must also be the first one sent.
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().value(QStringLiteral("id")), QJsonValue(QStringLiteral("1")));
        const QJsonObject content = sentContent(sent.first());
        QVERIFY(!content.contains(QStringLiteral("skipNext")));
        // The remaining settings travel along with the update, so dropping the skip does not lose
        // the alarm's times.
        QCOMPARE(content.value(QStringLiteral("time")), QJsonValue(QJsonArray{QStringLiteral("07:00")}));
        // Sent once, not on every pass after it.
        runUntil(QStringLiteral("2024-05-06 07:05:30"));
        // Counts only updates that carry content. In the two rows with an old skip this one-time
        // alarm does ring at 07:00, and other updates may then be sent without content.
        const qsizetype clears = std::count_if(sent.cbegin(), sent.cend(), [](const QJsonObject& b) {
            return b.contains(QStringLiteral("content"));
        });
        QCOMPARE(clears, 1);
        // sent was copied at 07:00:30, so equal sizes mean that five more minutes of running sent
        // no further update.
        QCOMPARE(updates().size(), sent.size());
    }

    // A one-time alarm whose ring was skipped stays on and rings next time.
    void skippedOneTimeAlarmStaysOn() {
        e().put(QStringLiteral("0"),
                QJsonArray{record(QStringLiteral("1"),
                                  QStringLiteral(R"({"type":"day","name":"a","once":true,"time":["07:00"]})"),
                                  double(at(QStringLiteral("2024-05-06 07:00"))))});
        startAt(QStringLiteral("2024-05-06 06:59:30"));
        runUntil(QStringLiteral("2024-05-06 07:01:00"));
        // Being skipped does not count as the one ring of a one-time alarm, so it must not be
        // switched off here.
        QVERIFY(AlarmRecord::isOn(e().cached(QStringLiteral("0"), 0)));
        runUntil(QStringLiteral("2024-05-07 07:00:30"));
        QCOMPARE(rings(), QStringList{QStringLiteral("05-07 07:00")});
        // After the real ring on 7 May the alarm turns itself off, which shows that once was kept
        // when the skip was dropped.
        QVERIFY(!AlarmRecord::isOn(e().cached(QStringLiteral("0"), 0)));
    }

    // "稍后提醒" after an earlier ring is not the skipped one: it rings.
    void delayedRingIsNotSkipped() {
        e().put(QStringLiteral("0"),
                QJsonArray{record(QStringLiteral("1"),
                                  QStringLiteral(R"({"type":"day","name":"a","time":["07:00","07:05"]})"),
                                  double(at(QStringLiteral("2024-05-06 07:05"))))});
        startAt(QStringLiteral("2024-05-06 06:59:30"));
        runUntil(QStringLiteral("2024-05-06 07:00:30"));
        QCOMPARE(e().popups.shown.size(), 1);
        // Sent with the record's id after the 07:00 popup is up, since a delay follows from a ring
        // that has already happened.
        e().bus.emit(Event_alarmStartDelay, QJsonValue(QStringLiteral("1")));
        runUntil(QStringLiteral("2024-05-06 07:06:00"));
        QCOMPARE(rings(), (QStringList{QStringLiteral("05-06 07:00"), QStringLiteral("05-06 07:05")}));
    }
};

QTEST_GUILESS_MAIN(TestSkipNext)
#include "tst_skip_next.moc"
