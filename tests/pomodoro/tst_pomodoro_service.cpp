// SPDX-License-Identifier: MIT
// The pomodoro record on the real Alarm service (started on a free port):
// one record per account however the loads interleave, broken content, the
// sounds stored as null, and the counts found again on another machine.
#include "host/host_bridge.h"
#include "tests/support/client_fixture.h"
#include "tests/support/service_process.h"
#include "ui/core/host_client.h"
#include "ui/pomodoro/pomodoro_mgr.h"
#include "ui/pomodoro/pomodoro_popup_opener.h"
#include "ui/pomodoro/pomodoro_service_records.h"
#include "ui/service/endpoints.h"
#include "ui/service/records_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <memory>

using namespace brimbell;
using brimbell::test::ServiceProcess;

namespace {

// Upper limit in milliseconds for each wait on the service. The waits return as soon as their
// condition holds, so the size matters only when something fails.
constexpr int kWaitMs = 15000;

// Lets a focus phase run out without a window: the manager gets the fixed id "p" back and the
// destroy call does nothing.
class NoPopups final : public PomodoroPopupOpener {
public:
    Result showPomodoroWindow(const QJsonObject&) override { return {QStringLiteral("p"), {}}; }
    void destroyPopupWindow(const QString&) override {}
};

// Passes every call to the service, but holds the answer of an add until
// every query asked so far has been answered: so a second load answers
// while the first load's add is under way, every time.
class HoldingStore final : public PomodoroRecordStore {
public:
    // Keeps a reference, so the inner store must outlive this one; Machine declares the service
    // records before the store for that reason.
    explicit HoldingStore(PomodoroRecordStore& inner) : inner_(inner) {}
    // The answer is counted before it is handed on, and release() runs after it. With two queries
    // out, the first answer makes 1 of 2 and the add it starts stays held; the second makes 2 of
    // 2, its handler still sees the add under way, and then the add's answer goes out.
    void query(Answered onAnswer, Failed onFailed) override {
        ++queries;
        inner_.query(
            [this, onAnswer](const QJsonObject& a) {
                ++answeredQueries;
                onAnswer(a);
                release();
            },
            [this, onFailed] {
                ++answeredQueries;
                onFailed();
                release();
            });
    }
    // The add itself goes to the service at once; just its answer waits. The release() after
    // queueing covers an answer that arrives when no query is open any more.
    void add(const QJsonObject& content, Answered onAnswer, Failed onFailed) override {
        ++adds;
        inner_.add(
            content,
            [this, onAnswer](const QJsonObject& a) {
                held_.append([onAnswer, a] { onAnswer(a); });
                release();
            },
            [this, onFailed] {
                held_.append(onFailed);
                release();
            });
    }
    // Updates are not held back. An answer is counted whether it succeeded or failed, and either
    // handler may be empty, hence the checks.
    void update(const QString& id, const QJsonObject& content, Answered onAnswer, Failed onFailed) override {
        ++updates;
        inner_.update(
            id, content,
            [this, onAnswer](const QJsonObject& a) {
                ++answeredUpdates;
                if (onAnswer)
                    onAnswer(a);
            },
            [this, onFailed] {
                ++answeredUpdates;
                if (onFailed)
                    onFailed();
            });
    }
    int queries = 0, answeredQueries = 0, adds = 0, updates = 0, answeredUpdates = 0;

private:
    // Does nothing while a query is open, so held answers go out in the order they arrived once
    // the last query is answered.
    void release() {
        if (answeredQueries < queries)
            return;
        // The list is copied and emptied before the calls, because a handler may start new
        // requests that append to held_ or come back into release(). No answer is then delivered
        // twice.
        const auto held = held_;
        held_.clear();
        for (const auto& fn : held)
            fn();
    }
    PomodoroRecordStore& inner_;
    QList<std::function<void()>> held_;
};

// A signed-in account's view of its records; the local storage stands for
// one machine.
struct Machine {
    // Members are built in this order and destroyed in reverse: the folder exists before the
    // storage that uses its path, and the manager goes before the store, service records, host and
    // storage it was given.
    QTemporaryDir dir;
    LocalStorage storage{dir.path()};
    EventBus bus;
    HostBridge bridge;
    HostClient host{bridge};
    ManualClock clock{1'700'000'000'000};
    NoPopups popups;
    std::unique_ptr<PomodoroServiceRecords> service;
    std::unique_ptr<HoldingStore> store;
    std::unique_ptr<PomodoroMgr> mgr;

    // The account is put into storage before the manager is made and initialised. Two machines may
    // share one RecordsClient; each has its own storage, so they can meet only in the service's
    // record.
    explicit Machine(RecordsClient& records, const QString& account) {
        storage.set(QStringLiteral("loginAccount"), account);
        service = std::make_unique<PomodoroServiceRecords>(records);
        store = std::make_unique<HoldingStore>(*service);
        mgr = std::make_unique<PomodoroMgr>(clock, storage, bus, host, *store, popups);
        mgr->init();
    }
    // Parses the stored text afresh on each call. A missing or unreadable entry gives an empty
    // object, which is why counts are read with toInt(-1): a missing count shows as -1, not as 0.
    QJsonObject cache() const {
        return QJsonDocument::fromJson(storage.value(mgr->cfgKey()).toUtf8()).object();
    }
};

} // namespace

// Each test signs in with an account of its own on the one service process, so a record made by
// one test is not found by another. Expected results are read both from the manager and from the
// rows the service returns.
class TestPomodoroService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void noRecordAddsExactlyOneEvenWhenASecondLoadAnswersDuringTheAdd();
    void recordWithBrokenContentLoadsAsZerosWithItsId();
    void breakSoundNoneIsNullInCacheAndRecord();

private:
    // Signs account in on the fixture's client.
    bool signIn(ClientFixture& f, const QString& account);
    QJsonArray rows(RecordsClient& records);

    std::unique_ptr<ServiceProcess> service_;
};

// A failed check here makes Qt Test skip the test functions, so none of them runs without a
// service.
void TestPomodoroService::initTestCase() {
    service_ = std::make_unique<ServiceProcess>();
    QVERIFY2(service_->start(), qPrintable(service_->error()));
}

bool TestPomodoroService::signIn(ClientFixture& f, const QString& account) {
    // The leading :: is needed: inside the class the plain name would find this member and hide
    // the free function, which reports success as an empty text.
    const QString error = ::signIn(f, *service_, account, kWaitMs);
    if (!error.isEmpty())
        qWarning().noquote() << "sign-in failed:" << error;
    return error.isEmpty();
}

// Turns the asynchronous query into a plain call by running the event loop until the answer is in.
// The optional tells "not answered yet" from "answered with no rows"; a failed answer or a timeout
// also gives an empty array.
QJsonArray TestPomodoroService::rows(RecordsClient& records) {
    std::optional<QJsonArray> out;
    records.query(QStringLiteral("102"), [&out](const RecordsAnswer<RecordRows>& a) {
        out = a.ok() ? a.data().rows : QJsonArray();
    });
    (void)QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs);
    return out.value_or(QJsonArray{});
}

void TestPomodoroService::noRecordAddsExactlyOneEvenWhenASecondLoadAnswersDuringTheAdd() {
    ClientFixture f(service_->url());
    const QString account = QStringLiteral("pomodoro_one@example.com");
    QVERIFY(signIn(f, account));
    RecordsClient records(*f.client);
    QCOMPARE(rows(records).size(), 0);

    Machine m(records, account);
    m.storage.set(m.mgr->cfgKey(),
                  QStringLiteral(R"({"goodCount":3,"badCount":1})")); // an old copy, reset by the load
    m.mgr->restoreCache();
    m.mgr->refresh();
    // No events run between the two calls, so the second load starts before the first has its
    // answer. Both find no record, and still one add may follow.
    m.mgr->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!m.mgr->alarmId().isEmpty() && !m.mgr->isAdding(), kWaitMs);
    QCOMPARE(m.store->queries, 2);
    QCOMPARE(m.store->answeredQueries, 2);
    QCOMPARE(m.store->adds, 1);
    QCOMPARE(m.mgr->goodCount(), 0);
    QCOMPARE(m.mgr->badCount(), 0);

    const QJsonArray stored = rows(records);
    QCOMPARE(stored.size(), 1);
    const QJsonObject record = stored.first().toObject();
    // Going through QVariant gives the same text whether the service sends the id as a number or
    // as a string.
    QCOMPARE(record.value(QStringLiteral("id")).toVariant().toString(), m.mgr->alarmId());
    QCOMPARE(record.value(QStringLiteral("category")).toString(), QStringLiteral("102"));
    QCOMPARE(record.value(QStringLiteral("on_state")).toInt(), 1);
    // The content is JSON text inside the JSON record, so it is parsed a second time.
    const QJsonObject content =
        QJsonDocument::fromJson(record.value(QStringLiteral("content")).toString().toUtf8()).object();
    QCOMPARE(content.value(QStringLiteral("type")).toString(), QStringLiteral("pomodoro"));
    QCOMPARE(content.value(QStringLiteral("goodCount")).toInt(-1), 0);
    QCOMPARE(m.cache().value(QStringLiteral("alarmId")).toString(), m.mgr->alarmId());

    // A good tomato goes to that record, and another machine finds it there.
    m.mgr->start();
    m.clock.advance(1500 * 1000);
    // The service must have taken the new count before the other machine loads, or that one could
    // still read 0.
    QTRY_COMPARE_WITH_TIMEOUT(m.store->answeredUpdates, 1, kWaitMs);
    Machine other(records, account);
    QCOMPARE(other.mgr->goodCount(), 0); // nothing cached there
    other.mgr->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(other.mgr->goodCount(), 1, kWaitMs);
    QCOMPARE(other.mgr->alarmId(), m.mgr->alarmId());
    QCOMPARE(other.store->adds, 0);
    QCOMPARE(rows(records).size(), 1);
}

// A record whose content cannot be read is still the account's record: its id is kept, the values
// fall back to zero and no sound, and no second record is added.
void TestPomodoroService::recordWithBrokenContentLoadsAsZerosWithItsId() {
    ClientFixture f(service_->url());
    const QString account = QStringLiteral("pomodoro_broken@example.com");
    QVERIFY(signIn(f, account));
    // Made by hand: content that is no JSON at all.
    auto added =
        f.send(Endpoints::recordAdd, QJsonObject{{QStringLiteral("category"), QStringLiteral("102")},
                                                 {QStringLiteral("on_state"), 1},
                                                 {QStringLiteral("content"), QStringLiteral("{not json")}});
    QTRY_VERIFY_WITH_TIMEOUT(added->done, kWaitMs);
    QVERIFY2(added->ok, qPrintable(added->failure));
    const QString id = RecordsClient::addedId(added->body).toVariant().toString();
    QVERIFY(!id.isEmpty());

    RecordsClient records(*f.client);
    Machine m(records, account);
    m.storage.set(m.mgr->cfgKey(), QStringLiteral(R"({"goodCount":7,"focusRing":3})"));
    m.mgr->restoreCache();
    m.mgr->refresh();
    // The seeded cache has no id, so the id can come only from the load. Once it is there, the 7
    // and the ring 3 from the cache must be gone.
    QTRY_COMPARE_WITH_TIMEOUT(m.mgr->alarmId(), id, kWaitMs);
    QCOMPARE(m.mgr->goodCount(), 0);
    QCOMPARE(m.mgr->badCount(), 0);
    QVERIFY(m.mgr->focusRing().isNull());
    QVERIFY(m.mgr->breakRing().isNull());
    QCOMPARE(m.store->adds, 0);
    QCOMPARE(m.cache().value(QStringLiteral("goodCount")).toInt(-1), 0);
}

void TestPomodoroService::breakSoundNoneIsNullInCacheAndRecord() {
    ClientFixture f(service_->url());
    const QString account = QStringLiteral("pomodoro_ring@example.com");
    QVERIFY(signIn(f, account));
    RecordsClient records(*f.client);
    Machine m(records, account);
    m.mgr->refresh();
    // The add has to be finished first, so that each sound change below counts as one update of an
    // existing record.
    QTRY_VERIFY_WITH_TIMEOUT(!m.mgr->alarmId().isEmpty() && !m.mgr->isAdding(), kWaitMs);

    m.mgr->setRing(QStringLiteral("break"), 11);
    QTRY_COMPARE_WITH_TIMEOUT(m.store->answeredUpdates, 1, kWaitMs);
    QJsonObject content =
        QJsonDocument::fromJson(
            rows(records).first().toObject().value(QStringLiteral("content")).toString().toUtf8())
            .object();
    QCOMPARE(content.value(QStringLiteral("breakRing")).toInt(), 11);

    m.mgr->setRing(QStringLiteral("break"), QJsonValue(QJsonValue::Null));
    QTRY_COMPARE_WITH_TIMEOUT(m.store->answeredUpdates, 2, kWaitMs);
    QVERIFY(m.cache().contains(QStringLiteral("breakRing")));
    // A missing key reads as undefined, for which isNull() is false, so this demands a null that
    // was really written.
    QVERIFY(m.cache().value(QStringLiteral("breakRing")).isNull());
    content = QJsonDocument::fromJson(
                  rows(records).first().toObject().value(QStringLiteral("content")).toString().toUtf8())
                  .object();
    QVERIFY(content.contains(QStringLiteral("breakRing")));
    QVERIFY(content.value(QStringLiteral("breakRing")).isNull());
    QVERIFY(content.value(QStringLiteral("focusRing")).isNull());
}

// Runs with a QCoreApplication: no widgets are needed here, but the requests do need an event
// loop.
QTEST_GUILESS_MAIN(TestPomodoroService)
#include "tst_pomodoro_service.moc"
