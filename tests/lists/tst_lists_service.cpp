// SPDX-License-Identifier: MIT
// The group lists and their items against the real brimbell-service on a
// free port, signed in with a code from its outbox: reload after an add,
// editing opens on the stored record, the switch (and its refusal), moving
// between groups (both lists reload), deleting, and reordering (the pairs
// sent, and a second drag compared with the order the service then holds).
#include "host/host_bridge.h"
#include "tests/support/client_fixture.h"
#include "tests/support/json_text.h"
#include "tests/support/service_process.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_runner.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/script_approvals.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/views/tab_view.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

using namespace brimbell;
using brimbell::test::ServiceProcess;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 10000;

// The real client, with every request it was given kept for the checks.
class RecordingRequester final : public Requester {
public:
    explicit RecordingRequester(Requester& inner) : inner_(inner) {}
    void request(const QString& path, const QJsonValue& body, const QString& method, OnSuccess onSuccess,
                 OnFailure onFailure) override {
        sent.append({path, body});
        inner_.request(
            path, body, method,
            [this, onSuccess](const QJsonObject& b) {
                ++succeeded;
                if (onSuccess)
                    onSuccess(b);
            },
            [this, onFailure](const QString& f) {
                ++failed;
                if (onFailure)
                    onFailure(f);
            });
    }
    QList<QJsonValue> bodiesOf(const QString& path) const {
        QList<QJsonValue> out;
        for (const auto& s : sent)
            if (s.first == path)
                out.append(s.second);
        return out;
    }
    int answered() const { return succeeded + failed; }
    QList<QPair<QString, QJsonValue>> sent;
    int succeeded = 0;
    int failed = 0;

private:
    Requester& inner_;
};

using brimbell::test::compact;

QStringList names(const TabView& view) {
    QStringList out;
    for (const QJsonObject& r : view.records())
        out.append(AlarmRecord::name(r));
    return out;
}

// One signed-in main window's alarm engine over the real client.
struct SignedIn {
    ClientFixture f;
    HostBridge bridge;
    std::unique_ptr<UiLayer> layer;
    std::unique_ptr<RecordingRequester> requester;
    std::unique_ptr<ScriptApprovals> approvals;
    std::unique_ptr<AlarmRunner> runner;
    std::unique_ptr<LocalAlarmCache> cache;
    std::unique_ptr<AlarmScheduler> scheduler;
    QWidget window;
    QList<TabView*> lists;
    QString error;

    SignedIn(ServiceProcess& service, const QString& account) : f(service.url()) {
        layer = std::make_unique<UiLayer>(bridge, f.storage, f.clock, StartParams{});
        requester = std::make_unique<RecordingRequester>(*f.client);
        approvals = std::make_unique<ScriptApprovals>(f.storage);
        runner = std::make_unique<AlarmRunner>(f.clock, layer->host(), *approvals);
        cache = std::make_unique<LocalAlarmCache>(f.storage, layer->bus());
        cache->init();
        scheduler = std::make_unique<AlarmScheduler>(f.clock, *cache, layer->bus(), *requester,
                                                     layer->settings(), *runner);
        error = signIn(f, service, account, kWaitMs);
        if (!error.isEmpty())
            return;
        f.storage.set(u"loginAccount"_s, account);
        window.resize(560, 360 * 4);
        for (int i = 0; i < 4; ++i) {
            auto* list = new TabView(*layer, *requester, *cache, *scheduler, QString::number(i), &window);
            list->setGeometry(0, i * 360, 560, 360);
            lists.append(list);
        }
        window.show();
    }

    // Adds a day alarm in category straight through the service.
    bool add(const QString& category, const QString& name, const QString& time = u"07:00"_s) {
        const QJsonObject content{
            {u"type"_s, u"day"_s}, {u"name"_s, name}, {u"time"_s, QJsonArray{time}}, {u"once"_s, false}};
        auto added =
            f.send(u"/api/alarm/add"_s, QJsonObject{{u"category"_s, category},
                                                    {u"content"_s, AlarmRecord::encodeContent(content)},
                                                    {u"on_state"_s, 1}});
        return QTest::qWaitFor([&] { return added->done; }, kWaitMs) && added->ok;
    }
    // What the service holds now, in its order.
    QStringList stored(const QString& category, QList<QJsonObject>* rows = nullptr) {
        auto q = f.send(u"/api/alarm/query"_s,
                        QJsonObject{{u"size"_s, 9999},
                                    {u"page"_s, 1},
                                    {u"__EQS_category"_s, category},
                                    {u"order"_s, QJsonObject{{u"display_order"_s, u"desc"_s},
                                                             {u"created_time"_s, u"desc"_s}}}});
        if (!QTest::qWaitFor([&] { return q->done; }, kWaitMs) || !q->ok)
            return {u"<query failed>"_s};
        QStringList out;
        for (const QJsonValue& v :
             AlarmRecord::decodeRows(q->body.value(u"data"_s).toObject().value(u"rows"_s).toArray())) {
            out.append(AlarmRecord::name(v.toObject()));
            if (rows)
                rows->append(v.toObject());
        }
        return out;
    }
    // Reloads the list and waits for what the service answered.
    bool reload(int category) {
        QSignalSpy spy(lists[category], &TabView::reloaded);
        lists[category]->refresh();
        return spy.wait(kWaitMs);
    }
};

} // namespace

class TestListsService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void addedAlarmShowsAfterTheEventAndEditOpensOnIt();
    void switchAndItsRefusal();
    void moveReloadsBothGroups();
    void deleteAfterConfirmation();
    void reorderIsStoredAndComparedWithTheNewOrder();

private:
    std::unique_ptr<ServiceProcess> service_;
    int accounts_ = 0;
    QString nextAccount() { return u"lists.user%1@mail.example"_s.arg(++accounts_); }
};

void TestListsService::initTestCase() {
    Theme::apply(*qApp);
    service_ = std::make_unique<ServiceProcess>();
    QVERIFY2(service_->start(), qPrintable(service_->error()));
}

void TestListsService::addedAlarmShowsAfterTheEventAndEditOpensOnIt() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(u"0"_s, u"早起"_s));
    QSignalSpy reloaded(s.lists[0], &TabView::reloaded);
    s.layer->bus().emit(Event_updateAlarmList, QJsonObject{{u"category"_s, u"0"_s}});
    QVERIFY(reloaded.wait(kWaitMs));
    QCOMPARE(names(*s.lists[0]), QStringList{u"早起"_s});
    QVERIFY(s.lists[0]->records()[0].value(u"content"_s).isObject());
    QCOMPARE(s.cache->getData(u"0"_s)->size(), 1);
    QCOMPARE(s.cache->getCfgKey(u"0"_s), u"lists.user1@mail.example_alarmData_0"_s);
    // Only group "0" was asked.
    QCOMPARE(s.requester->bodiesOf(u"/api/alarm/query"_s).size(), 1);

    std::optional<QJsonObject> opened;
    s.lists[0]->setOpenEditor([&opened](const std::optional<QJsonObject>& r) { opened = r; });
    QTest::mouseClick(s.lists[0]->item(0)->editButton(), Qt::LeftButton);
    QVERIFY(opened.has_value());
    QCOMPARE(opened->value(u"id"_s), s.lists[0]->records()[0].value(u"id"_s));
    QCOMPARE(AlarmRecord::name(*opened), u"早起"_s);
}

void TestListsService::switchAndItsRefusal() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(u"0"_s, u"午休"_s));
    QVERIFY(s.add(u"0"_s, u"已删"_s));
    QVERIFY(s.reload(0));
    QCOMPARE(names(*s.lists[0]), (QStringList{u"已删"_s, u"午休"_s}));

    AlarmListItem* item = s.lists[0]->item(1);
    Switch* sw = item->onSwitch();
    QVERIFY(sw->isChecked());
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
    QVERIFY(sw->isPending());
    QTRY_VERIFY_WITH_TIMEOUT(!sw->isPending(), kWaitMs);
    QVERIFY(!sw->isChecked());
    QVERIFY(item->isDimmed());
    QList<QJsonObject> rows;
    s.stored(u"0"_s, &rows);
    QCOMPARE(rows[1].value(u"on_state"_s).toInt(), 0);
    QCOMPARE(rows[0].value(u"on_state"_s).toInt(), 1);
    QCOMPARE(s.cache->getData(u"0"_s)->at(1).toObject().value(u"on_state"_s).toInt(), 0);

    // The other alarm is deleted elsewhere; its switch is refused and stays.
    auto gone = s.f.send(u"/api/alarm/delete"_s, QJsonObject{{u"id"_s, rows[0].value(u"id"_s)}});
    QTRY_VERIFY_WITH_TIMEOUT(gone->done && gone->ok, kWaitMs);
    const int toastsBefore = int(s.f.notifier.toasts.size());
    Switch* other = s.lists[0]->item(0)->onSwitch();
    QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!other->isPending(), kWaitMs);
    QVERIFY(other->isChecked());
    QVERIFY(!s.lists[0]->item(0)->isDimmed());
    QCOMPARE(s.f.notifier.toasts.size(), toastsBefore + 1); // the client told the user
    QCOMPARE(s.cache->getData(u"0"_s)->at(0).toObject().value(u"on_state"_s).toInt(), 1);
}

void TestListsService::moveReloadsBothGroups() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(u"0"_s, u"搬家"_s));
    QVERIFY(s.add(u"2"_s, u"留下"_s));
    QVERIFY(s.reload(0));
    QVERIFY(s.reload(2));
    QSignalSpy zero(s.lists[0], &TabView::reloaded), one(s.lists[1], &TabView::reloaded),
        two(s.lists[2], &TabView::reloaded);
    s.lists[0]->item(0)->moveTo(u"1"_s);
    QVERIFY(one.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(zero.size(), 1, kWaitMs);
    QCOMPARE(names(*s.lists[0]), QStringList());
    QCOMPARE(names(*s.lists[1]), QStringList{u"搬家"_s});
    QCOMPARE(two.size(), 0);
    QCOMPARE(names(*s.lists[2]), QStringList{u"留下"_s});
    QCOMPARE(s.stored(u"1"_s), QStringList{u"搬家"_s});
    QCOMPARE(s.cache->getData(u"0"_s)->size(), 0);
    QCOMPARE(s.cache->getData(u"1"_s)->size(), 1);
}

void TestListsService::deleteAfterConfirmation() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(u"3"_s, u"删我"_s));
    QVERIFY(s.add(u"3"_s, u"别删"_s));
    QVERIFY(s.reload(3));
    QCOMPARE(names(*s.lists[3]), (QStringList{u"别删"_s, u"删我"_s}));
    AlarmListItem* item = s.lists[3]->item(1);
    item->openDeleteConfirm();
    Dialog* dialog = item->deleteDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->text(), u"您确定要删除闹钟【删我】吗？ "_s);
    QSignalSpy reloaded(s.lists[3], &TabView::reloaded);
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    QVERIFY(reloaded.wait(kWaitMs));
    QCOMPARE(names(*s.lists[3]), QStringList{u"别删"_s});
    QCOMPARE(s.stored(u"3"_s), QStringList{u"别删"_s});
}

void TestListsService::reorderIsStoredAndComparedWithTheNewOrder() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    for (const QString& n : {u"一"_s, u"二"_s, u"三"_s})
        QVERIFY(s.add(u"0"_s, n));
    QVERIFY(s.reload(0));
    TabView* list = s.lists[0];
    QCOMPARE(names(*list), (QStringList{u"三"_s, u"二"_s, u"一"_s}));
    QList<double> held;
    for (const QJsonObject& r : list->records())
        held.append(r.value(u"display_order"_s).toDouble());

    // The last of three to the top.
    list->moveItem(2, 0);
    QCOMPARE(names(*list), (QStringList{u"一"_s, u"三"_s, u"二"_s}));
    QList<QJsonValue> batches = s.requester->bodiesOf(u"/api/alarm/updateBatch"_s);
    QCOMPARE(batches.size(), 1);
    QJsonArray expected;
    for (int p = 0; p < 3; ++p) {
        if (held.value(p == 0 ? 2 : p - 1) != 3 - p)
            expected.append(
                QJsonObject{{u"id"_s, list->records()[p].value(u"id"_s)}, {u"display_order"_s, 3 - p}});
    }
    QCOMPARE(compact(batches[0]), compact(expected));
    QTRY_COMPARE_WITH_TIMEOUT(s.requester->answered(), int(s.requester->sent.size()), kWaitMs);
    QCOMPARE(s.stored(u"0"_s), (QStringList{u"一"_s, u"三"_s, u"二"_s}));

    // A second drag: only the two rows whose number changed from the new order.
    list->moveItem(1, 2);
    batches = s.requester->bodiesOf(u"/api/alarm/updateBatch"_s);
    QCOMPARE(batches.size(), 2);
    QCOMPARE(compact(batches[1]),
             compact(QJsonArray{
                 QJsonObject{{u"id"_s, list->records()[1].value(u"id"_s)}, {u"display_order"_s, 2}},
                 QJsonObject{{u"id"_s, list->records()[2].value(u"id"_s)}, {u"display_order"_s, 1}}}));
    QTRY_COMPARE_WITH_TIMEOUT(s.requester->answered(), int(s.requester->sent.size()), kWaitMs);
    QCOMPARE(s.stored(u"0"_s), (QStringList{u"一"_s, u"二"_s, u"三"_s}));
    // A reload shows the service's order, the same as on screen.
    QVERIFY(s.reload(0));
    QCOMPARE(names(*list), (QStringList{u"一"_s, u"二"_s, u"三"_s}));
    // A drop on its own place sends nothing.
    list->moveItem(1, 1);
    QCOMPARE(s.requester->bodiesOf(u"/api/alarm/updateBatch"_s).size(), 2);
}

int main(int argc, char** argv) {
    // Nothing a test makes lands in the real user's folders.
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toUtf8());
    QApplication app(argc, argv);
    TestListsService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lists_service.moc"
