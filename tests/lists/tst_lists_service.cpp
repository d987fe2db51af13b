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

namespace {

// The longest a single wait on the service may take, in milliseconds. Waits end as soon as their
// condition holds, so a high value only costs time when something fails.
constexpr int kWaitMs = 10000;

// The real client, with every request it was given kept for the checks.
class RecordingRequester final : public Requester {
public:
    // The wrapped requester is held by reference and not owned, so it must outlive this object.
    explicit RecordingRequester(Requester& inner) : inner_(inner) {}
    void request(const QString& path, const QJsonValue& body, const QString& method, OnSuccess onSuccess,
                 OnFailure onFailure) override {
        // The request is noted before it is passed on, so a test can check a body as soon as the
        // call that sent it returns, without waiting for the answer.
        sent.append({path, body});
        // Both callbacks are wrapped to count the outcome, and they capture this object, so it has
        // to stay alive until the open requests are answered.
        inner_.request(
            path, body, method,
            [this, onSuccess](const QJsonObject& b) {
                // The count goes up before the caller's own callback runs. If that callback sends
                // a follow-up request, sent grows by one while answered() does not, so the two
                // stay unequal until the follow-up is answered too.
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
    // Bodies come back oldest first for an exact path match, so index 0 is the first request sent
    // to that path and index 1 the second.
    QList<QJsonValue> bodiesOf(const QString& path) const {
        QList<QJsonValue> out;
        for (const auto& s : sent)
            if (s.first == path)
                out.append(s.second);
        return out;
    }
    // Equal to sent.size() exactly when no request is outstanding, which is what the reorder test
    // waits for.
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
    // Declared first because the members after it are built from its storage, clock and client.
    // Members are destroyed in reverse order, so it also goes last.
    ClientFixture f;
    HostBridge bridge;
    std::unique_ptr<UiLayer> layer;
    std::unique_ptr<RecordingRequester> requester;
    std::unique_ptr<ScriptApprovals> approvals;
    std::unique_ptr<AlarmRunner> runner;
    std::unique_ptr<LocalAlarmCache> cache;
    std::unique_ptr<AlarmScheduler> scheduler;
    // Declared after the engine parts so that it is destroyed before them. It owns the lists as
    // child widgets, and those were given references to the layer, requester, cache and scheduler.
    QWidget window;
    // Indexed by category number. The pointers do not own the lists; the window does.
    QList<TabView*> lists;
    // Empty when the sign-in worked. Each test checks it first, because after a failed sign-in the
    // lists were never made and indexing them would be invalid.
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
        // Stored before the lists are made. The first test expects the cache key of a group to
        // start with this account.
        f.storage.set(QStringLiteral("loginAccount"), account);
        window.resize(560, 360 * 4);
        // The four lists are stacked without overlap, so list 2 starts at y 720. All of them are
        // visible at once, and a simulated click reaches its item without switching tabs.
        for (int i = 0; i < 4; ++i) {
            auto* list = new TabView(*layer, *requester, *cache, *scheduler, QString::number(i), &window);
            list->setGeometry(0, i * 360, 560, 360);
            lists.append(list);
        }
        window.show();
    }

    // Adds a day alarm in category straight through the service.
    bool add(const QString& category, const QString& name, const QString& time = QStringLiteral("07:00")) {
        const QJsonObject content{{QStringLiteral("type"), QStringLiteral("day")},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("time"), QJsonArray{time}},
                                  {QStringLiteral("once"), false}};
        auto added = f.send(QStringLiteral("/api/alarm/add"),
                            QJsonObject{{QStringLiteral("category"), category},
                                        {QStringLiteral("content"), AlarmRecord::encodeContent(content)},
                                        {QStringLiteral("on_state"), 1}});
        // False both when no answer came in time and when the service answered with a failure; the
        // second part is read only once the answer is there.
        return QTest::qWaitFor([&] { return added->done; }, kWaitMs) && added->ok;
    }
    // What the service holds now, in its order.
    QStringList stored(const QString& category, QList<QJsonObject>* rows = nullptr) {
        // Higher display_order comes first, and alarms with the same number are ordered newest
        // first. The large page size is meant to bring a whole group back in one answer.
        auto q = f.send(QStringLiteral("/api/alarm/query"),
                        QJsonObject{{QStringLiteral("size"), 9999},
                                    {QStringLiteral("page"), 1},
                                    {QStringLiteral("__EQS_category"), category},
                                    {QStringLiteral("order"),
                                     QJsonObject{{QStringLiteral("display_order"), QStringLiteral("desc")},
                                                 {QStringLiteral("created_time"), QStringLiteral("desc")}}}});
        // A failed query gives a one-entry marker instead of an empty list, so it cannot pass for
        // an empty group and shows up by name in the failed comparison.
        if (!QTest::qWaitFor([&] { return q->done; }, kWaitMs) || !q->ok)
            return {QStringLiteral("<query failed>")};
        QStringList out;
        for (const QJsonValue& v : AlarmRecord::decodeRows(
                 q->body.value(QStringLiteral("data")).toObject().value(QStringLiteral("rows")).toArray())) {
            // Names and records are added in step, so rows[i] is the record whose name is at i in
            // the result.
            out.append(AlarmRecord::name(v.toObject()));
            if (rows)
                rows->append(v.toObject());
        }
        return out;
    }
    // Reloads the list and waits for what the service answered.
    bool reload(int category) {
        // The spy is set up before the refresh so that the signal cannot be missed. The result is
        // false when no reload was reported within the wait.
        QSignalSpy spy(lists[category], &TabView::reloaded);
        lists[category]->refresh();
        return spy.wait(kWaitMs);
    }
};

} // namespace

// All tests share one service process, started once, but each signs in with a new account, so the
// alarms of one test do not turn up in the lists of another.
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
    // Counts up before use, so the first caller gets number 1. The first test spells that number
    // out in its cache key check, so a test placed ahead of it that takes an account would break
    // that check.
    QString nextAccount() { return QStringLiteral("lists.user%1@mail.example").arg(++accounts_); }
};

void TestListsService::initTestCase() {
    Theme::apply(*qApp);
    service_ = std::make_unique<ServiceProcess>();
    // Qt Test skips the remaining tests when initTestCase fails, so a service that does not start
    // is reported once, with its own error text.
    QVERIFY2(service_->start(), qPrintable(service_->error()));
}

void TestListsService::addedAlarmShowsAfterTheEventAndEditOpensOnIt() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(QStringLiteral("0"), QStringLiteral("早起")));
    QSignalSpy reloaded(s.lists[0], &TabView::reloaded);
    // The list is not asked to refresh here; the bus event alone has to bring the new alarm in.
    s.layer->bus().emit(Event_updateAlarmList,
                        QJsonObject{{QStringLiteral("category"), QStringLiteral("0")}});
    QVERIFY(reloaded.wait(kWaitMs));
    QCOMPARE(names(*s.lists[0]), QStringList{QStringLiteral("早起")});
    // The content was sent in encoded form by add(), but the list has to hold it decoded, as an
    // object.
    QVERIFY(s.lists[0]->records()[0].value(QStringLiteral("content")).isObject());
    QCOMPARE(s.cache->getData(QStringLiteral("0"))->size(), 1);
    QCOMPARE(s.cache->getCfgKey(QStringLiteral("0")), QStringLiteral("lists.user1@mail.example_alarmData_0"));
    // Only group "0" was asked.
    QCOMPARE(s.requester->bodiesOf(QStringLiteral("/api/alarm/query")).size(), 1);

    // Stays empty if the editor is never opened and also if it is opened without a record, so
    // has_value() rules out both.
    std::optional<QJsonObject> opened;
    s.lists[0]->setOpenEditor([&opened](const std::optional<QJsonObject>& r) { opened = r; });
    QTest::mouseClick(s.lists[0]->item(0)->editButton(), Qt::LeftButton);
    QVERIFY(opened.has_value());
    // Comparing the id ties the editor to the stored record, not merely to one of the same name.
    QCOMPARE(opened->value(QStringLiteral("id")), s.lists[0]->records()[0].value(QStringLiteral("id")));
    QCOMPARE(AlarmRecord::name(*opened), QStringLiteral("早起"));
}

void TestListsService::switchAndItsRefusal() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(QStringLiteral("0"), QStringLiteral("午休")));
    QVERIFY(s.add(QStringLiteral("0"), QStringLiteral("已删")));
    QVERIFY(s.reload(0));
    // The alarm added last is on top, so row 0 is the one to be deleted later and row 1 the one
    // switched off first.
    QCOMPARE(names(*s.lists[0]), (QStringList{QStringLiteral("已删"), QStringLiteral("午休")}));

    AlarmListItem* item = s.lists[0]->item(1);
    Switch* sw = item->onSwitch();
    QVERIFY(sw->isChecked());
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
    // Checked right after the click, before events are processed again: the switch must wait for
    // the service's answer.
    QVERIFY(sw->isPending());
    QTRY_VERIFY_WITH_TIMEOUT(!sw->isPending(), kWaitMs);
    QVERIFY(!sw->isChecked());
    QVERIFY(item->isDimmed());
    QList<QJsonObject> rows;
    s.stored(QStringLiteral("0"), &rows);
    // The service returns the same order as the list, so index 1 is the switched alarm; index 0
    // shows that its neighbour was left alone.
    QCOMPARE(rows[1].value(QStringLiteral("on_state")).toInt(), 0);
    QCOMPARE(rows[0].value(QStringLiteral("on_state")).toInt(), 1);
    // The cached copy must carry the new state as well, without a reload in between.
    QCOMPARE(
        s.cache->getData(QStringLiteral("0"))->at(1).toObject().value(QStringLiteral("on_state")).toInt(), 0);

    // The other alarm is deleted elsewhere; its switch is refused and stays.
    auto gone = s.f.send(QStringLiteral("/api/alarm/delete"),
                         QJsonObject{{QStringLiteral("id"), rows[0].value(QStringLiteral("id"))}});
    QTRY_VERIFY_WITH_TIMEOUT(gone->done && gone->ok, kWaitMs);
    // Counted beforehand so that the check below sees only what the refusal adds, whatever was
    // shown earlier.
    const int toastsBefore = int(s.f.notifier.toasts.size());
    Switch* other = s.lists[0]->item(0)->onSwitch();
    QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!other->isPending(), kWaitMs);
    // After a refusal everything stays as it was: the switch on, the item not dimmed, and the
    // cached state still 1.
    QVERIFY(other->isChecked());
    QVERIFY(!s.lists[0]->item(0)->isDimmed());
    QCOMPARE(s.f.notifier.toasts.size(), toastsBefore + 1); // the client told the user
    QCOMPARE(
        s.cache->getData(QStringLiteral("0"))->at(0).toObject().value(QStringLiteral("on_state")).toInt(), 1);
}

void TestListsService::moveReloadsBothGroups() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(QStringLiteral("0"), QStringLiteral("搬家")));
    QVERIFY(s.add(QStringLiteral("2"), QStringLiteral("留下")));
    QVERIFY(s.reload(0));
    QVERIFY(s.reload(2));
    // The spies are made after the two reloads above, so they count only what the move causes.
    QSignalSpy zero(s.lists[0], &TabView::reloaded), one(s.lists[1], &TabView::reloaded),
        two(s.lists[2], &TabView::reloaded);
    s.lists[0]->item(0)->moveTo(QStringLiteral("1"));
    QVERIFY(one.wait(kWaitMs));
    // The two reloads may finish in either order. If the old group's came first, a plain wait()
    // for it would run out, so the number of signals is compared instead.
    QTRY_COMPARE_WITH_TIMEOUT(zero.size(), 1, kWaitMs);
    QCOMPARE(names(*s.lists[0]), QStringList());
    QCOMPARE(names(*s.lists[1]), QStringList{QStringLiteral("搬家")});
    // Group 2 takes no part in the move and must not reload; it is looked at once both other
    // groups are done.
    QCOMPARE(two.size(), 0);
    QCOMPARE(names(*s.lists[2]), QStringList{QStringLiteral("留下")});
    QCOMPARE(s.stored(QStringLiteral("1")), QStringList{QStringLiteral("搬家")});
    // The moved alarm must leave the cached copy of its old group and appear in that of the new
    // one, or it would be held twice.
    QCOMPARE(s.cache->getData(QStringLiteral("0"))->size(), 0);
    QCOMPARE(s.cache->getData(QStringLiteral("1"))->size(), 1);
}

void TestListsService::deleteAfterConfirmation() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QVERIFY(s.add(QStringLiteral("3"), QStringLiteral("删我")));
    QVERIFY(s.add(QStringLiteral("3"), QStringLiteral("别删")));
    QVERIFY(s.reload(3));
    // The newest is on top, so the alarm to delete, added first, is at index 1.
    QCOMPARE(names(*s.lists[3]), (QStringList{QStringLiteral("别删"), QStringLiteral("删我")}));
    AlarmListItem* item = s.lists[3]->item(1);
    item->openDeleteConfirm();
    Dialog* dialog = item->deleteDialog();
    QVERIFY(dialog);
    // The dialog names the alarm it is about to delete. The space at the end is part of the
    // expected text.
    QCOMPARE(dialog->text(), QStringLiteral("您确定要删除闹钟【删我】吗？ "));
    QSignalSpy reloaded(s.lists[3], &TabView::reloaded);
    // The button at index 1 is the one that confirms. The spy already exists, so the reload that
    // follows the deletion is caught.
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    QVERIFY(reloaded.wait(kWaitMs));
    QCOMPARE(names(*s.lists[3]), QStringList{QStringLiteral("别删")});
    QCOMPARE(s.stored(QStringLiteral("3")), QStringList{QStringLiteral("别删")});
}

void TestListsService::reorderIsStoredAndComparedWithTheNewOrder() {
    SignedIn s(*service_, nextAccount());
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    for (const QString& n : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})
        QVERIFY(s.add(QStringLiteral("0"), n));
    QVERIFY(s.reload(0));
    TabView* list = s.lists[0];
    QCOMPARE(names(*list), (QStringList{QStringLiteral("三"), QStringLiteral("二"), QStringLiteral("一")}));
    // The numbers are copied before the move, by old position, because the expected batch depends
    // on what each row held before it.
    QList<double> held;
    for (const QJsonObject& r : list->records())
        held.append(r.value(QStringLiteral("display_order")).toDouble());

    // The last of three to the top.
    list->moveItem(2, 0);
    // The list shows the new order at once; nothing has been waited for yet.
    QCOMPARE(names(*list), (QStringList{QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("二")}));
    QList<QJsonValue> batches = s.requester->bodiesOf(QStringLiteral("/api/alarm/updateBatch"));
    QCOMPARE(batches.size(), 1);
    QJsonArray expected;
    // New place p takes the number 3 - p, and its row came from old place 2 for p = 0 and from p -
    // 1 otherwise. A row that already has its number is left out. With 2, 1, 0 held, only the new
    // top row is sent, with 3; with 3, 2, 1 held, all three are sent.
    for (int p = 0; p < 3; ++p) {
        if (held.value(p == 0 ? 2 : p - 1) != 3 - p)
            expected.append(
                QJsonObject{{QStringLiteral("id"), list->records()[p].value(QStringLiteral("id"))},
                            {QStringLiteral("display_order"), 3 - p}});
    }
    // The whole batch is compared as text, so the order of its entries counts too: from the top
    // row down.
    QCOMPARE(compact(batches[0]), compact(expected));
    // The batch may still be on its way, so the service is asked for its order only when every
    // recorded request has an answer.
    QTRY_COMPARE_WITH_TIMEOUT(s.requester->answered(), int(s.requester->sent.size()), kWaitMs);
    QCOMPARE(s.stored(QStringLiteral("0")),
             (QStringList{QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("二")}));

    // A second drag: only the two rows whose number changed from the new order.
    list->moveItem(1, 2);
    batches = s.requester->bodiesOf(QStringLiteral("/api/alarm/updateBatch"));
    QCOMPARE(batches.size(), 2);
    QCOMPARE(
        compact(batches[1]),
        compact(QJsonArray{QJsonObject{{QStringLiteral("id"), list->records()[1].value(QStringLiteral("id"))},
                                       {QStringLiteral("display_order"), 2}},
                           QJsonObject{{QStringLiteral("id"), list->records()[2].value(QStringLiteral("id"))},
                                       {QStringLiteral("display_order"), 1}}}));
    QTRY_COMPARE_WITH_TIMEOUT(s.requester->answered(), int(s.requester->sent.size()), kWaitMs);
    QCOMPARE(s.stored(QStringLiteral("0")),
             (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
    // A reload shows the service's order, the same as on screen.
    QVERIFY(s.reload(0));
    QCOMPARE(names(*list), (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
    // A drop on its own place sends nothing.
    list->moveItem(1, 1);
    // The count is still that of the two real moves.
    QCOMPARE(s.requester->bodiesOf(QStringLiteral("/api/alarm/updateBatch")).size(), 2);
}

int main(int argc, char** argv) {
    // Nothing a test makes lands in the real user's folders.
    QTemporaryDir home;
    // Each variable gets its own subfolder of the temporary folder. They are set before the
    // application object is made, so that paths looked up later already lead there.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toUtf8());
    QApplication app(argc, argv);
    // Declared after the application, so the test object and the service process it holds are
    // destroyed first, and the temporary folder last.
    TestListsService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lists_service.moc"
