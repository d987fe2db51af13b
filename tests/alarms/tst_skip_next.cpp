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
using namespace Qt::StringLiterals;

namespace {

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

class TestSkipNext : public QObject {
    Q_OBJECT

    std::unique_ptr<SchedulerRun> run_;

    Engine& e() { return *run_->engine; }
    const Engine& e() const { return *run_->engine; }
    void startAt(const QString& moment) { run_->startAt(moment); }
    void runUntil(const QString& moment) { run_->runUntil(moment); }
    QStringList rings() const { return run_->ringMoments(QStringLiteral("MM-dd HH:mm")); }
    QList<QJsonObject> updates() const {
        QList<QJsonObject> out;
        for (const auto& call : e().requester.calls)
            if (call.path == Endpoints::recordUpdate)
                out.append(call.body.toObject());
        return out;
    }
    static QJsonObject sentContent(const QJsonObject& body) {
        return QJsonDocument::fromJson(body.value(QStringLiteral("content")).toString().toUtf8()).object();
    }

private Q_SLOTS:
    void initTestCase() { fixTimeZone(); }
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
            << "2024-05-07 08:00" << QStringList{u"05-07 07:00"_s};
        QTest::newRow("daily not skipped rings both days")
            << R"({"type":"day","name":"a","time":["07:00"]})"
            << ""
            << "2024-05-07 08:00" << QStringList{u"05-06 07:00"_s, u"05-07 07:00"_s};
        QTest::newRow("only the skipped one of two times")
            << R"({"type":"day","name":"a","time":["07:00","09:00"]})"
            << "2024-05-06 07:00"
            << "2024-05-06 10:00" << QStringList{u"05-06 09:00"_s};
        QTest::newRow("half-hourly skips one half hour")
            << R"({"type":"halfOrOne","name":"a","freq":[true,true]})"
            << "2024-05-06 07:30"
            << "2024-05-06 08:10" << QStringList{u"05-06 07:00"_s, u"05-06 08:00"_s};
        QTest::newRow("weekly skipped waits a week")
            << R"({"type":"week","name":"a","freq":[1],"time":["07:00"]})"
            << "2024-05-06 07:00"
            << "2024-05-13 08:00" << QStringList{u"05-13 07:00"_s};
        QTest::newRow("past skip is ignored") << R"({"type":"day","name":"a","time":["07:00"]})"
                                              << "2024-05-05 07:00"
                                              << "2024-05-06 08:00" << QStringList{u"05-06 07:00"_s};
    }
    void skippedRingIsLeftOut() {
        QFETCH(QString, content);
        QFETCH(QString, skip);
        QFETCH(QString, until);
        QFETCH(QStringList, expected);
        const QJsonValue skipNext = skip.isEmpty() ? QJsonValue() : QJsonValue(double(at(skip)));
        e().put(u"0"_s, QJsonArray{record(u"1"_s, content, skipNext)});
        startAt(u"2024-05-06 06:59:30"_s);
        runUntil(until);
        QCOMPARE(rings(), expected);
    }

    // The skipped ring of a weekly alarm that shuts the computer down and
    // runs a command: neither happens; without the skip both do.
    void skippedRingRunsNoSystemAction_data() {
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("skipped") << true << QStringList{};
        QTest::newRow("not skipped") << false << QStringList{u"exec_command:echo hi"_s, u"shutdown_system"_s};
    }
    void skippedRingRunsNoSystemAction() {
        QFETCH(bool, skipped);
        QFETCH(QStringList, commands);
        const QString content =
            uR"({"type":"week","name":"a","freq":[1],"time":["07:00"],"systemAction":"shutdown","exec":"echo hi"})"_s;
        e().approvals.approve(u"echo hi"_s);
        e().put(u"0"_s,
                QJsonArray{record(u"1"_s, content,
                                  skipped ? QJsonValue(double(at(u"2024-05-06 07:00"_s))) : QJsonValue())});
        startAt(u"2024-05-06 06:59:30"_s);
        runUntil(u"2024-05-06 07:01:30"_s);
        QCOMPARE(e().commands(), commands);
        QCOMPARE(e().popups.shown.size(), skipped ? 0 : 1);
    }

    // Once the skipped ring went by, the skip is gone: from the cache at
    // once, from the service by an update with the content without it.
    void skipIsDroppedOnceItsRingWentBy_data() {
        QTest::addColumn<QString>("skip");
        QTest::newRow("at its ring") << "2024-05-06 07:00";
        QTest::newRow("already past at start") << "2024-05-01 07:00";
        QTest::newRow("a ring that never came (time edited)") << "2024-05-06 06:40";
    }
    void skipIsDroppedOnceItsRingWentBy() {
        QFETCH(QString, skip);
        e().put(u"0"_s,
                QJsonArray{record(u"1"_s, uR"({"type":"day","name":"a","once":true,"time":["07:00"]})"_s,
                                  double(at(skip)))});
        startAt(u"2024-05-06 06:59:30"_s);
        runUntil(u"2024-05-06 07:00:30"_s);
        const QJsonObject cached = AlarmRecord::content(e().cached(u"0"_s, 0));
        QVERIFY(!RingRules::skipNext(cached));
        const QList<QJsonObject> sent = updates();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().value(u"id"_s), QJsonValue(u"1"_s));
        const QJsonObject content = sentContent(sent.first());
        QVERIFY(!content.contains(u"skipNext"_s));
        QCOMPARE(content.value(u"time"_s), QJsonValue(QJsonArray{u"07:00"_s}));
        // Sent once, not on every pass after it.
        runUntil(u"2024-05-06 07:05:30"_s);
        const qsizetype clears = std::count_if(sent.cbegin(), sent.cend(),
                                               [](const QJsonObject& b) { return b.contains(u"content"_s); });
        QCOMPARE(clears, 1);
        QCOMPARE(updates().size(), sent.size());
    }

    // A one-time alarm whose ring was skipped stays on and rings next time.
    void skippedOneTimeAlarmStaysOn() {
        e().put(u"0"_s,
                QJsonArray{record(u"1"_s, uR"({"type":"day","name":"a","once":true,"time":["07:00"]})"_s,
                                  double(at(u"2024-05-06 07:00"_s)))});
        startAt(u"2024-05-06 06:59:30"_s);
        runUntil(u"2024-05-06 07:01:00"_s);
        QVERIFY(AlarmRecord::isOn(e().cached(u"0"_s, 0)));
        runUntil(u"2024-05-07 07:00:30"_s);
        QCOMPARE(rings(), QStringList{u"05-07 07:00"_s});
        QVERIFY(!AlarmRecord::isOn(e().cached(u"0"_s, 0)));
    }

    // "稍后提醒" after an earlier ring is not the skipped one: it rings.
    void delayedRingIsNotSkipped() {
        e().put(u"0"_s, QJsonArray{record(u"1"_s, uR"({"type":"day","name":"a","time":["07:00","07:05"]})"_s,
                                          double(at(u"2024-05-06 07:05"_s)))});
        startAt(u"2024-05-06 06:59:30"_s);
        runUntil(u"2024-05-06 07:00:30"_s);
        QCOMPARE(e().popups.shown.size(), 1);
        e().bus.emit(Event_alarmStartDelay, QJsonValue(u"1"_s));
        runUntil(u"2024-05-06 07:06:00"_s);
        QCOMPARE(rings(), (QStringList{u"05-06 07:00"_s, u"05-06 07:05"_s}));
    }
};

QTEST_GUILESS_MAIN(TestSkipNext)
#include "tst_skip_next.moc"
