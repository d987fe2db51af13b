// SPDX-License-Identifier: MIT
// Skipping the next ring from the list item: the menu entry, what goes to
// the service and the cache, the note the item shows, cancelling, today's
// drawer, and a skip made on one computer honoured on another.
#include "lists_harness.h"
#include "tests/support/picture_checks.h"
#include "ui/alarms/alarm_list_texts.h"
#include "ui/alarms/coming_alarms.h"
#include "ui/alarms/ring_rules.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/core/message_catalogue.h"
#include "ui/editing/record_list_model.h"
#include "ui/kit/theme.h"
#include "ui/service/endpoints.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

using namespace brimbell;
using lists::at;
using lists::json;

namespace {

QJsonObject alarm(const QString& contentText, const QJsonValue& id = QStringLiteral("a1")) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), 1},
                       {QStringLiteral("display_order"), 1},
                       {QStringLiteral("content"), json(contentText)}};
}

// An alarm whose next ring at `moment` is skipped.
QJsonObject skipped(const QString& contentText, const QString& moment,
                    const QJsonValue& id = QStringLiteral("a1")) {
    QJsonObject record = alarm(contentText, id);
    QJsonObject content = AlarmRecord::content(record);
    content.insert(QStringLiteral("skipNext"), double(at(moment)));
    record.insert(QStringLiteral("content"), content);
    return record;
}

const QString kDaily = QStringLiteral(R"({"type":"day","name":"早起","time":["07:30"]})");

struct ItemWindow {
    QWidget window;
    AlarmListItem* item;
    ItemWindow(lists::Harness& h, const QJsonObject& record) {
        window.resize(520, 100);
        item = new AlarmListItem(h.layer, h.requester, h.scheduler, record, QStringLiteral("0"), 0, false,
                                 &window);
        item->setGeometry(10, 10, 500, AlarmListItem::itemHeight);
        window.show();
    }
};

QStringList menuTexts(AlarmListItem* item) {
    QStringList out;
    for (QAction* a : item->menu()->actions())
        if (!a->isSeparator())
            out.append(a->text());
    return out;
}

QJsonObject sentContent(const lists::FakeRequester::Call& call) {
    return json(call.body.toObject().value(QStringLiteral("content")).toString());
}

// The Alarm service as far as the lists need it: one category's rows,
// queried and updated.
struct FakeService {
    QJsonArray rows;
    // Answers every call of requester from index `from` on; returns the new end.
    qsizetype serve(lists::FakeRequester& requester, qsizetype from) {
        for (qsizetype i = from; i < requester.calls.size(); ++i) {
            const auto& call = requester.calls[i];
            if (call.path == Endpoints::recordQuery) {
                requester.succeed(
                    i, QJsonObject{{QStringLiteral("retcode"), 0},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("rows"), rows}}}});
            } else if (call.path == Endpoints::recordUpdate) {
                const QJsonObject body = call.body.toObject();
                for (qsizetype r = 0; r < rows.size(); ++r) {
                    QJsonObject row = rows[r].toObject();
                    if (row.value(QStringLiteral("id")) != body.value(QStringLiteral("id")))
                        continue;
                    for (auto it = body.begin(); it != body.end(); ++it)
                        row.insert(it.key(), it.value());
                    rows[r] = row;
                }
                requester.succeed(i);
            }
        }
        return requester.calls.size();
    }
};

} // namespace

class TestSkipItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 2024-05-06 10:00 (a Monday) is the harness's start.
    void skipAndCancelFromTheMenu_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("ringsOnTheSeventh");
        QTest::newRow("skipped") << false << 0;
        QTest::newRow("skipped, then cancelled") << true << 1;
    }
    void skipAndCancelFromTheMenu() {
        QFETCH(bool, cancel);
        QFETCH(int, ringsOnTheSeventh);
        lists::Harness h;
        const QJsonObject record = alarm(kDaily);
        h.cache.saveData(QJsonArray{record}, QStringLiteral("0"));
        ItemWindow w(h, record);
        QCOMPARE(menuTexts(w.item).mid(0, 2),
                 (QStringList{QStringLiteral("删除闹钟"), QStringLiteral("跳过下次")}));

        w.item->menu()->findChild<QAction*>(QStringLiteral("skipNext"))->trigger();
        QCOMPARE(h.requester.calls.size(), 1);
        QCOMPARE(h.requester.calls[0].path, Endpoints::recordUpdate);
        QJsonObject sent = sentContent(h.requester.calls[0]);
        QCOMPARE(sent.value(QStringLiteral("skipNext")).toDouble(),
                 double(at(QStringLiteral("2024-05-07 07:30"))));
        QCOMPARE(sent.value(QStringLiteral("name")).toString(),
                 QStringLiteral("早起"));      // the rest of the content goes along
        QVERIFY(w.item->skipText().isEmpty()); // not before the service took it
        h.requester.succeed(0);
        QCOMPARE(w.item->skipText(), QStringLiteral("已跳过 05月07日 07:30"));
        QVERIFY(w.item->tipTexts().contains(QStringLiteral("已跳过 05月07日 07:30")));
        QCOMPARE(
            RingRules::skipNext(AlarmRecord::content(h.cache.getData(QStringLiteral("0"))->at(0).toObject())),
            std::optional<qint64>(at(QStringLiteral("2024-05-07 07:30"))));
        QCOMPARE(h.eventsNamed(Event_updateAlarmList).size(), 1);
        QVERIFY(menuTexts(w.item).contains(QStringLiteral("取消跳过")));
        QVERIFY(!menuTexts(w.item).contains(QStringLiteral("跳过下次")));

        if (cancel) {
            w.item->menu()->findChild<QAction*>(QStringLiteral("cancelSkip"))->trigger();
            QCOMPARE(h.requester.calls.size(), 2);
            sent = sentContent(h.requester.calls[1]);
            QVERIFY(!sent.contains(QStringLiteral("skipNext")));
            h.requester.succeed(1);
            QVERIFY(w.item->skipText().isEmpty());
            QVERIFY(!RingRules::skipNext(
                AlarmRecord::content(h.cache.getData(QStringLiteral("0"))->at(0).toObject())));
            QVERIFY(menuTexts(w.item).contains(QStringLiteral("跳过下次")));
        }

        h.scheduler.init();
        h.clock.advance(at(QStringLiteral("2024-05-07 07:31")) - h.clock.nowMs());
        QCOMPARE(h.popups.shown.size(), ringsOnTheSeventh);
        h.clock.advance(at(QStringLiteral("2024-05-08 07:31")) - h.clock.nowMs());
        QCOMPARE(h.popups.shown.size(), ringsOnTheSeventh + 1);
    }

    void refusedSkipChangesNothing() {
        lists::Harness h;
        const QJsonObject record = alarm(kDaily);
        h.cache.saveData(QJsonArray{record}, QStringLiteral("0"));
        ItemWindow w(h, record);
        w.item->skipNextRing();
        h.requester.fail(0);
        QVERIFY(w.item->skipText().isEmpty());
        QVERIFY(!w.item->isSkipping());
        QVERIFY(!AlarmRecord::content(h.cache.getData(QStringLiteral("0"))->at(0).toObject())
                     .contains(QStringLiteral("skipNext")));
        QVERIFY(h.events.isEmpty());
    }

    void menuOffersSkipToRingingKindsButCountdowns_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("offered");
        QTest::newRow("day") << kDaily << true;
        QTest::newRow("week") << QStringLiteral(R"({"type":"week","name":"a","freq":[1],"time":["07:30"]})")
                              << true;
        QTest::newRow("month") << QStringLiteral(R"({"type":"month","name":"a","freq":[6],"time":["07:30"]})")
                               << true;
        QTest::newRow("year")
            << QStringLiteral(R"({"type":"year","name":"a","freqMonth":[5],"freqDate":[6],"time":["07:30"]})")
            << true;
        QTest::newRow("half hour") << QStringLiteral(R"({"type":"halfOrOne","name":"a","freq":[true,false]})")
                                   << true;
        QTest::newRow("countdown")
            << QStringLiteral(R"({"type":"countDown","name":"a","time":15,"lastAlarmTimestamp":0})") << false;
    }
    void menuOffersSkipToRingingKindsButCountdowns() {
        QFETCH(QString, content);
        QFETCH(bool, offered);
        lists::Harness h;
        ItemWindow w(h, alarm(content));
        QCOMPARE(w.item->canSkip(), offered);
        QCOMPARE(menuTexts(w.item).contains(QStringLiteral("跳过下次")), offered);
    }

    // A skip whose moment is gone means nothing: no note, the menu offers a new one.
    void pastSkipIsNotShown() {
        lists::Harness h;
        ItemWindow w(h, skipped(kDaily, QStringLiteral("2024-05-06 07:30")));
        QVERIFY(w.item->skipText().isEmpty());
        QVERIFY(!w.item->isSkipping());
        QVERIFY(menuTexts(w.item).contains(QStringLiteral("跳过下次")));
    }

    void skipNoteInTraditionalChinese() {
        lists::Harness h;
        ItemWindow w(h, skipped(kDaily, QStringLiteral("2024-05-07 07:30")));
        h.layer.catalogue().setLanguage(QStringLiteral("zh-TW"));
        QCOMPARE(w.item->skipText(), QStringLiteral("已跳過 05月07日 07:30"));
        QVERIFY(menuTexts(w.item).contains(QStringLiteral("取消跳過")));
        h.layer.catalogue().setLanguage(QStringLiteral("zh-CN"));
    }

    // Today's drawer does not list the skipped ring; the one after it
    // counts when it is still today.
    void todayLeavesOutTheSkippedRing_data() {
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no skip") << "" << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("11:00 skipped, 15:00 after b")
            << "2024-05-06 11:00" << QStringList{QStringLiteral("b"), QStringLiteral("a")};
        QTest::newRow("a skip of tomorrow changes nothing today")
            << "2024-05-07 11:00" << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    }
    void todayLeavesOutTheSkippedRing() {
        QFETCH(QString, skip);
        QFETCH(QStringList, names);
        lists::Harness h;
        const QString aText = QStringLiteral(R"({"type":"day","name":"a","time":["11:00","15:00"]})");
        const QJsonObject a =
            skip.isEmpty() ? alarm(aText, QStringLiteral("a")) : skipped(aText, skip, QStringLiteral("a"));
        const QJsonObject b =
            alarm(QStringLiteral(R"({"type":"day","name":"b","time":["12:00"]})"), QStringLiteral("b"));
        h.cache.saveData(QJsonArray{a, b}, QStringLiteral("0"));
        QStringList got;
        for (const QJsonObject& r : ComingAlarms::build(h.clock.now(), {}, h.cache))
            got.append(AlarmRecord::name(r));
        QCOMPARE(got, names);
    }

    // Computer A skips; computer B reloads its list from the same service
    // and does not ring either, then drops the passed skip itself.
    void skipOnOneComputerIsHonouredOnAnother() {
        FakeService service;
        service.rows = QJsonArray{AlarmRecord::toWire(alarm(kDaily))};
        lists::Harness a;
        lists::Harness b;
        RecordListModel listA(RecordsClient(a.requester), a.cache, QStringLiteral("0"));
        RecordListModel listB(RecordsClient(b.requester), b.cache, QStringLiteral("0"));
        listA.reload();
        listB.reload();
        qsizetype servedA = service.serve(a.requester, 0);
        qsizetype servedB = service.serve(b.requester, 0);
        QCOMPARE(listB.count(), 1);

        ItemWindow w(a, listA.record(0));
        w.item->skipNextRing();
        servedA = service.serve(a.requester, servedA);
        QVERIFY(json(service.rows.at(0).toObject().value(QStringLiteral("content")).toString())
                    .contains(QStringLiteral("skipNext")));

        listB.reload();
        servedB = service.serve(b.requester, servedB);
        QVERIFY(RingRules::hasLiveSkip(
            AlarmRecord::content(b.cache.getData(QStringLiteral("0"))->at(0).toObject()), b.clock.now()));
        b.scheduler.init();
        b.clock.advance(at(QStringLiteral("2024-05-07 07:31")) - b.clock.nowMs());
        QCOMPARE(b.popups.shown.size(), 0);
        // B cleared the skip on the service once its moment went by.
        servedB = service.serve(b.requester, servedB);
        QVERIFY(!json(service.rows.at(0).toObject().value(QStringLiteral("content")).toString())
                     .contains(QStringLiteral("skipNext")));
        b.clock.advance(at(QStringLiteral("2024-05-08 07:31")) - b.clock.nowMs());
        QCOMPARE(b.popups.shown.size(), 1);
    }

    // An item with its note paints in both languages (its pictures:
    // brimbell-pictures).
    void skippedItemInBothLanguages() {
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            lists::Harness h;
            h.layer.catalogue().setLanguage(lang);
            const QString content = QStringLiteral(
                R"({"type":"week","name":"上班","freq":[1,2,3,4,5],"time":["07:00"],"workdayRule":"cn-work"})");
            ItemWindow w(h, skipped(content, QStringLiteral("2024-05-07 07:00")));
            ItemWindow plain(h, alarm(content));
            QCOMPARE(w.item->summaryText(), QStringLiteral("法定工作日")); // the same in both languages
            QVERIFY(!w.item->skipText().isEmpty());
            QVERIFY(plain.item->skipText().isEmpty());

            // The note is drawn: the row differs from the same row without a
            // skip only on its second line, left of the switch, over a stretch
            // about as wide as the note's text.
            const QImage with = brimbell::test::pictureOf(w.item);
            const QImage without = brimbell::test::pictureOf(plain.item);
            brimbell::test::keepPicture(with, QStringLiteral("skipped-") + lang);
            QCOMPARE(with.size(), without.size());
            QRect changed;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    if (with.pixel(x, y) != without.pixel(x, y))
                        changed |= QRect(x, y, 1, 1);
            QVERIFY(changed.isValid());
            const qreal dpr = with.devicePixelRatio();
            const QRect shown(changed.topLeft() / dpr, changed.size() / dpr);
            QVERIFY2(shown.top() > AlarmListItem::itemHeight / 2, qPrintable(QString::number(shown.top())));
            QVERIFY2(shown.right() < w.item->switchRect().left(), qPrintable(QString::number(shown.right())));
            const int noteWidth = w.item->fontMetrics().horizontalAdvance(w.item->skipText());
            QVERIFY2(shown.width() > noteWidth / 2,
                     qPrintable(QStringLiteral("%1 of %2").arg(shown.width()).arg(noteWidth)));
        }
    }
};

int main(int argc, char** argv) {
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestSkipItems test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skip_items.moc"
