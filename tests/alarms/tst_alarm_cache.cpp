// SPDX-License-Identifier: MIT
// Records and the local alarm cache over a real local storage file.
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/script_approvals.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;

namespace {

// Text that is not a JSON object gives an empty object instead of an error, so a slip in an
// expected literal turns into a comparison with {}.
QJsonObject obj(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Like obj(), this hides parse errors: text that is not a JSON array comes back as an empty one.
QJsonArray list(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

QString compact(const QJsonArray& a) {
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

} // namespace

// QtTest calls each private slot as a test, with init() before and cleanup() after it, and again
// for each row of a slot that has a _data function. No list, account or approval therefore carries
// over from one test to the next.
class TestAlarmCache : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<LocalStorage> storage_;
    std::unique_ptr<EventBus> bus_;
    std::unique_ptr<LocalAlarmCache> cache_;

private Q_SLOTS:
    // The folder comes first because the storage file lives in it, and the cache comes last
    // because it is built on the storage and the bus. XDG_DATA_HOME is set before the storage is
    // made, so that anything looking up the user's data folder lands in the temporary one. The
    // final init() subscribes the cache to the bus; without it the patch events below would reach
    // nobody.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_DATA_HOME", dir_->path().toUtf8());
        storage_ = std::make_unique<LocalStorage>(dir_->path());
        QVERIFY(storage_->isOpen());
        bus_ = std::make_unique<EventBus>();
        cache_ = std::make_unique<LocalAlarmCache>(*storage_, *bus_);
        cache_->init();
    }
    // Takes things down in the reverse order of init(): the cache goes before the bus and storage
    // it was given, and the folder is deleted only once the storage has let go of its file.
    void cleanup() {
        cache_.reset();
        bus_.reset();
        storage_.reset();
        dir_.reset();
    }

    // A key is the account, "_alarmData_" and the category. The word "null" stands in for the
    // account both when loginAccount was never set and when it is set to empty text, so logging
    // out leads back to the same lists as before any login.
    void keysFollowTheAccount() {
        QCOMPARE(cache_->getCfgKey(QStringLiteral("0")), QStringLiteral("null_alarmData_0"));
        storage_->set(QStringLiteral("loginAccount"), QStringLiteral("a@b.cn"));
        QCOMPARE(cache_->getCfgKey(QStringLiteral("101")), QStringLiteral("a@b.cn_alarmData_101"));
        storage_->set(QStringLiteral("loginAccount"), QString());
        QCOMPARE(cache_->getCfgKey(QStringLiteral("1")), QStringLiteral("null_alarmData_1"));
    }

    // The account is looked up on every call, so one cache object follows a change of loginAccount
    // without being made again. After the switch to the second account, category 0 has no list
    // until that account saves one.
    void eachAccountSeesOnlyItsOwnLists() {
        storage_->set(QStringLiteral("loginAccount"), QStringLiteral("a@b.cn"));
        cache_->saveData(list(R"([{"id":"1"}])"), QStringLiteral("0"));
        storage_->set(QStringLiteral("loginAccount"), QStringLiteral("c@d.cn"));
        QVERIFY(!cache_->getData(QStringLiteral("0")));
        cache_->saveData(list(R"([{"id":"2"}])"), QStringLiteral("0"));
        storage_->set(QStringLiteral("loginAccount"), QStringLiteral("a@b.cn"));
        // Back on the first account, the record is still "1": saving "2" under the other account
        // went to a different key.
        QCOMPARE(cache_->getData(QStringLiteral("0"))->at(0).toObject().value(QLatin1String("id")).toString(),
                 QStringLiteral("1"));
        QVERIFY(storage_->get(QStringLiteral("c@d.cn_alarmData_0")).has_value());
    }

    // The expected text is made by encoding the same rows, not copied from the literal, because
    // QJsonObject sorts its keys: "content" is written before "id" although the literal has them
    // the other way round.
    void storedTextIsTheCompactList() {
        const QJsonArray rows = list(R"([{"id":"1","content":{"type":"day","time":["07:30"]}}])");
        QVERIFY(cache_->saveData(rows, QStringLiteral("2")));
        QCOMPARE(storage_->value(QStringLiteral("null_alarmData_2")), compact(rows));
        QCOMPARE(*cache_->getData(QStringLiteral("2")), rows);
    }

    // Two rows are valid JSON of the wrong kind (an object and a number), so a check for parse
    // errors alone would not be enough to pass.
    void undecodableOrMissingIsNoRecords_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("broken") << QStringLiteral("[{\"id\":");
        QTest::newRow("object, not a list") << QStringLiteral("{\"id\":1}");
        QTest::newRow("empty") << QString();
        QTest::newRow("number") << QStringLiteral("5");
    }
    void undecodableOrMissingIsNoRecords() {
        QFETCH(QString, text);
        // Nothing has been stored yet, so this covers the missing key; the same call after set()
        // covers text that can't be read as a list. Both must give no value, which is different
        // from an empty list.
        QVERIFY(!cache_->getData(QStringLiteral("0")));
        storage_->set(QStringLiteral("null_alarmData_0"), text);
        QVERIFY(!cache_->getData(QStringLiteral("0")));
        QVERIFY(!cache_->snapshot(QStringLiteral("0")));
        // The unreadable group is left out altogether rather than returned as an empty array.
        QCOMPARE(cache_->getAllAlarm().size(), 0);
    }

    // Whatever the cache remembers has to be checked against the storage on each read. Here the
    // list grows from one record to two, and then disappears, through writes the cache object did
    // not make itself.
    void everyWriteIsSeenByTheNextRead() {
        cache_->saveData(list(R"([{"id":"1"}])"), QStringLiteral("0"));
        QCOMPARE(cache_->getData(QStringLiteral("0"))->size(), 1);
        // A write that bypasses the cache object (another view, another window).
        storage_->set(QStringLiteral("null_alarmData_0"), QStringLiteral(R"([{"id":"1"},{"id":"2"}])"));
        QCOMPARE(cache_->getData(QStringLiteral("0"))->size(), 2);
        storage_->remove(QStringLiteral("null_alarmData_0"));
        QVERIFY(!cache_->getData(QStringLiteral("0")));
        // A snapshot taken before a write stays as it was for its reader.
        cache_->saveData(list(R"([{"id":"1"}])"), QStringLiteral("0"));
        // The held snapshot keeps its one record after the list is replaced by an empty one, so a
        // reader can go on looping over it while a write happens. The new snapshot has zero
        // records but does exist, since a saved empty list counts as a list.
        const auto before = cache_->snapshot(QStringLiteral("0"));
        cache_->saveData(list(R"([])"), QStringLiteral("0"));
        QCOMPARE(before->list.size(), 1);
        QCOMPARE(cache_->snapshot(QStringLiteral("0"))->list.size(), 0);
    }

    // The records run parallel to the list, so an index found in one can be used in the other. The
    // bare 7 at index 1 becomes an empty object instead of being dropped; if it were dropped, "c"
    // would move from index 3 to 2 and a write by index would hit the wrong record.
    void snapshotKeepsIndexesOfTheList() {
        cache_->saveData(
            list(R"([{"id":"a","content":{"type":"countDown"}}, 7, {"id":"b","content":"not json"},
                               {"id":"c","content":{"type":"day"}}, {"id":"d"}])"),
            QStringLiteral("1"));
        const auto snap = cache_->snapshot(QStringLiteral("1"));
        QCOMPARE(snap->records.size(), 5);
        QCOMPARE(snap->records.at(1), QJsonObject());
        QCOMPARE(snap->records.at(3).value(QLatin1String("id")).toString(), QStringLiteral("c"));
        QCOMPARE(snap, cache_->snapshot(QStringLiteral("1"))); // one decode until the next write
    }

    // The same id is saved under 101, 3 and 102, in that order, once as a number and twice as
    // text. The search goes by category and not by time of saving, so 3 wins over 101. The order
    // is not that of text either, which would put "101" before "3".
    void getAlarmByIdIsLooseAndInCategoryOrder() {
        cache_->saveData(list(R"([{"id":"7","category":"101"}])"), QStringLiteral("101"));
        cache_->saveData(list(R"([{"id":7,"category":"3"}])"), QStringLiteral("3"));
        cache_->saveData(list(R"([{"id":"7","category":"102"}])"), QStringLiteral("102"));
        cache_->saveData(list(R"([{"id":"x","category":"100"}])"), QStringLiteral("100"));

        auto found = cache_->getAlarmById(QJsonValue(QStringLiteral("7")));
        QVERIFY(found);
        QCOMPARE(found->value(QLatin1String("category")).toString(), QStringLiteral("3"));
        found = cache_->getAlarmById(QJsonValue(7));
        QCOMPARE(found->value(QLatin1String("category")).toString(), QStringLiteral("3"));

        // With category 3 emptied, the search moves on to 101 and stops there, before 102. This
        // time the number 7 finds a record whose id is the text "7".
        cache_->saveData(list(R"([])"), QStringLiteral("3"));
        found = cache_->getAlarmById(QJsonValue(7));
        QVERIFY(found);
        QCOMPARE(found->value(QLatin1String("category")).toString(), QStringLiteral("101"));
        QVERIFY(!cache_->getAlarmById(QJsonValue(8)));
        // An undefined or empty id finds nothing, so a caller without an id never gets some
        // arbitrary record.
        QVERIFY(!cache_->getAlarmById(QJsonValue(QJsonValue::Undefined)));
        QVERIFY(!cache_->getAlarmById(QJsonValue(QString())));
    }

    // Category 0 comes before 2 although 2 was saved first. Category 100 has a list too but is not
    // part of the result, so only two groups are returned; getAlarmById, by contrast, does search
    // the categories from 100 up.
    void getAllAlarmLeavesOutMissingGroups() {
        cache_->saveData(list(R"([{"id":"a"}])"), QStringLiteral("2"));
        cache_->saveData(list(R"([{"id":"b"}])"), QStringLiteral("0"));
        cache_->saveData(list(R"([{"id":"c"}])"), QStringLiteral("100"));
        const QList<QJsonArray> all = cache_->getAllAlarm();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("b"));
        QCOMPARE(all.at(1).at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("a"));
    }

    // Patches compare ids more strictly than getAlarmById does: the number 7 finds the record "7"
    // there, but changes nothing here.
    void onChangedPatchMatchesIdsExactly_data() {
        QTest::addColumn<QJsonValue>("patchId");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same text") << QJsonValue(QStringLiteral("7")) << true;
        QTest::newRow("number against text") << QJsonValue(7) << false;
        QTest::newRow("padded text") << QJsonValue(QStringLiteral(" 7")) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void onChangedPatchMatchesIdsExactly() {
        QFETCH(QJsonValue, patchId);
        QFETCH(bool, matches);
        cache_->saveData(list(R"([{"id":"7","on_state":1,"content":{"type":"day"}}])"), QStringLiteral("0"));
        QJsonObject payload{{QStringLiteral("on_state"), 0},
                            {QStringLiteral("category"), QStringLiteral("0")}};
        // The absent row sends a payload with no id key at all.
        if (!patchId.isUndefined())
            payload.insert(QStringLiteral("id"), patchId);
        bus_->emit(Event_updateLocalDataByOnChanged, payload);
        // The record starts with on_state 1 and the patch carries 0, so a 1 left over means that
        // the patch was not applied.
        QCOMPARE(
            cache_->getData(QStringLiteral("0"))->at(0).toObject().value(QLatin1String("on_state")).toInt(),
            matches ? 0 : 1);
    }

    // Both rows carry the same two fields, once as JSON text and once as an object, and must lead
    // to the same stored record.
    void onChangedMergesContentGivenAsTextOrObject_data() {
        QTest::addColumn<QJsonValue>("content");
        const QJsonObject fields{{QStringLiteral("lastAlarmTimestamp"), 1234},
                                 {QStringLiteral("repeat"), false}};
        QTest::newRow("text") << QJsonValue(
            QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
        QTest::newRow("object") << QJsonValue(fields);
    }
    // The content is merged field by field and not replaced. In record "2", repeat goes from true
    // to false and lastAlarmTimestamp from 1 to 1234, while type, name and time, which the patch
    // does not mention, stay. Record "1" in the same list must come through unchanged.
    void onChangedMergesContentGivenAsTextOrObject() {
        QFETCH(QJsonValue, content);
        cache_->saveData(list(R"([{"id":"1","on_state":0,"content":{"type":"day"}},
                                 {"id":"2","on_state":0,"content":{"type":"countDown","name":"tea","time":15,"repeat":true,"lastAlarmTimestamp":1}}])"),
                         QStringLiteral("1"));
        bus_->emit(Event_updateLocalDataByOnChanged,
                   QJsonObject{{QStringLiteral("id"), QStringLiteral("2")},
                               {QStringLiteral("on_state"), 1},
                               {QStringLiteral("category"), QStringLiteral("1")},
                               {QStringLiteral("content"), content}});
        const QJsonArray after = *cache_->getData(QStringLiteral("1"));
        QCOMPARE(after.at(0).toObject(), obj(R"({"id":"1","on_state":0,"content":{"type":"day"}})"));
        QCOMPARE(
            after.at(1).toObject(),
            obj(R"({"id":"2","on_state":1,"content":{"type":"countDown","name":"tea","time":15,"repeat":false,"lastAlarmTimestamp":1234}})"));
    }

    // A content text that can't be parsed spoils only its own part of the patch: on_state still
    // goes from 0 to 1, and the old content is kept rather than replaced by the text or by
    // nothing.
    void onChangedWithBrokenContentTextKeepsTheContent() {
        cache_->saveData(list(R"([{"id":"1","on_state":0,"content":{"type":"day","name":"a"}}])"),
                         QStringLiteral("0"));
        bus_->emit(Event_updateLocalDataByOnChanged,
                   QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                               {QStringLiteral("on_state"), 1},
                               {QStringLiteral("category"), QStringLiteral("0")},
                               {QStringLiteral("content"), QStringLiteral("{not json")}});
        QCOMPARE(cache_->getData(QStringLiteral("0"))->at(0).toObject(),
                 obj(R"({"id":"1","on_state":1,"content":{"type":"day","name":"a"}})"));
    }

    void patchesOfUnknownCategoriesOrIdsChangeNothing() {
        bus_->emit(Event_updateLocalDataByOnChanged,
                   QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                               {QStringLiteral("on_state"), 0},
                               {QStringLiteral("category"), QStringLiteral("3")}});
        // A patch for a category without a list must not create one, or a missing group would turn
        // into an existing empty group.
        QVERIFY(!storage_->get(QStringLiteral("null_alarmData_3")));
        // Handlers are also called with a payload that is not an object and with none at all; the
        // test only has to get past these two calls.
        bus_->emit(Event_updateLocalDataByCountDown, QJsonValue(QStringLiteral("garbage")));
        bus_->emit(Event_updateLocalDataByOnChanged);

        const QJsonArray rows = list(R"([{"id":"1","on_state":1}])");
        cache_->saveData(rows, QStringLiteral("3"));
        bus_->emit(Event_updateLocalDataByOnChanged,
                   QJsonObject{{QStringLiteral("id"), QStringLiteral("9")},
                               {QStringLiteral("on_state"), 0},
                               {QStringLiteral("category"), QStringLiteral("3")}});
        // The category exists this time but has no id "9", so the whole list must be equal to what
        // was saved.
        QCOMPARE(*cache_->getData(QStringLiteral("3")), rows);
    }

    // A countdown patch is narrower than an onChanged one: it takes on_state and
    // content.lastAlarmTimestamp (10 becomes 99) and leaves the name "x" alone even though the
    // payload has another. Two records share the id "5" to show that only the first match is
    // patched; the second keeps on_state 1.
    void countdownPatchSetsStateAndMomentOnly() {
        cache_->saveData(
            list(
                R"([{"id":"5","on_state":1,"content":{"type":"countDown","time":15,"name":"x","lastAlarmTimestamp":10}},
                                 {"id":"5","on_state":1,"content":{"type":"countDown","time":15,"name":"second","lastAlarmTimestamp":10}}])"),
            QStringLiteral("0"));
        bus_->emit(
            Event_updateLocalDataByCountDown,
            obj(R"({"id":"5","on_state":0,"content":{"lastAlarmTimestamp":99,"name":"ignored"},"category":"0"})"));
        const QJsonArray after = *cache_->getData(QStringLiteral("0"));
        QCOMPARE(
            after.at(0).toObject(),
            obj(R"({"id":"5","on_state":0,"content":{"type":"countDown","time":15,"name":"x","lastAlarmTimestamp":99}})"));
        QCOMPARE(after.at(1).toObject().value(QLatin1String("on_state")).toInt(), 1);
    }

    // The fixture has already called init() once, so this is the second call. Another subscription
    // would make every patch run twice.
    void initSubscribesOnce() {
        cache_->init();
        QCOMPARE(bus_->handlerCount(Event_updateLocalDataByOnChanged), 1);
        QCOMPARE(bus_->handlerCount(Event_updateLocalDataByCountDown), 1);
    }

    // Content text is decoded only when it holds a JSON object. Broken text and the array "[1,2]"
    // stay as the text they were, and content that is already an object passes through, so
    // decoding never loses what a row contained.
    void rowsAreDecodedAndEncoded() {
        // Content as the service sends it: JSON text inside the row.
        const QJsonArray rows{
            QJsonObject{{QStringLiteral("id"), 1},
                        {QStringLiteral("content"), QStringLiteral(R"({"type":"day","name":"起床"})")}},
            QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("content"), QStringLiteral("{broken")}},
            QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("content"), QStringLiteral("[1,2]")}},
            QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("content"), obj(R"({"type":"week"})")}}};
        // QtTest fails a test when a message it was told to ignore doesn't arrive. Each call
        // accounts for one message, so two warnings are required here.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\.\\.parse err .+")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\.\\.parse err .+")));
        const QJsonArray decoded = AlarmRecord::decodeRows(rows);
        QCOMPARE(decoded.at(0).toObject().value(QLatin1String("content")).toObject(),
                 obj(R"({"type":"day","name":"起床"})"));
        QCOMPARE(decoded.at(1).toObject().value(QLatin1String("content")).toString(),
                 QStringLiteral("{broken"));
        QCOMPARE(decoded.at(2).toObject().value(QLatin1String("content")).toString(),
                 QStringLiteral("[1,2]"));
        QCOMPARE(decoded.at(3).toObject().value(QLatin1String("content")).toObject(),
                 obj(R"({"type":"week"})"));

        // Encoding turns content back into text, and decoding that gives the same record again.
        // The last check looks for spaces to make sure the text is compact, which works because
        // this content has none in its values.
        const QJsonObject wire = AlarmRecord::toWire(decoded.at(0).toObject());
        QVERIFY(wire.value(QLatin1String("content")).isString());
        QCOMPARE(AlarmRecord::decodeRow(wire), decoded.at(0).toObject());
        QVERIFY(!wire.value(QLatin1String("content")).toString().contains(QLatin1Char(' ')));
    }

    // Loose equality bridges numbers and numeric text, ignoring spaces around the text, so " 31 "
    // equals 31. It goes no further: empty text is not 0 and true is not 1, although JavaScript's
    // == would accept both, and "7x" is not read as 7.
    void looseAndExactComparison_data() {
        QTest::addColumn<QJsonValue>("a");
        QTest::addColumn<QJsonValue>("b");
        QTest::addColumn<bool>("loose");
        QTest::addColumn<bool>("exact");
        QTest::newRow("7 and \"7\"") << QJsonValue(7) << QJsonValue(QStringLiteral("7")) << true << false;
        QTest::newRow("\"7\" and 7.0") << QJsonValue(QStringLiteral("7")) << QJsonValue(7.0) << true << false;
        // JSON has a single number type, so 7 and 7.0 are equal even in the exact comparison.
        QTest::newRow("7 and 7") << QJsonValue(7) << QJsonValue(7.0) << true << true;
        QTest::newRow("text and text")
            << QJsonValue(QStringLiteral("a")) << QJsonValue(QStringLiteral("a")) << true << true;
        QTest::newRow("empty text and 0") << QJsonValue(QString()) << QJsonValue(0) << false << false;
        QTest::newRow("true and 1") << QJsonValue(true) << QJsonValue(1) << false << false;
        QTest::newRow("null and 0") << QJsonValue(QJsonValue::Null) << QJsonValue(0) << false << false;
        QTest::newRow("\"7x\" and 7") << QJsonValue(QStringLiteral("7x")) << QJsonValue(7) << false << false;
        QTest::newRow("\" 31 \" and 31")
            << QJsonValue(QStringLiteral(" 31 ")) << QJsonValue(31) << true << false;
    }
    void looseAndExactComparison() {
        QFETCH(QJsonValue, a);
        QFETCH(QJsonValue, b);
        QFETCH(bool, loose);
        QFETCH(bool, exact);
        QCOMPARE(AlarmRecord::looseEquals(a, b), loose);
        // Swapping the sides must not change the answer, whichever of them is the text.
        QCOMPARE(AlarmRecord::looseEquals(b, a), loose);
        QCOMPARE(AlarmRecord::exactEquals(a, b), exact);
    }

    // Only the value 1, as number or text, counts as on among these rows. The boolean true does
    // not, nor does a missing state, so a record without on_state is treated as off.
    void onStateAcceptsOneAndTextOne_data() {
        QTest::addColumn<QJsonValue>("state");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("\"1\"") << QJsonValue(QStringLiteral("1")) << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("true") << QJsonValue(true) << false;
        QTest::newRow("\"on\"") << QJsonValue(QStringLiteral("on")) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void onStateAcceptsOneAndTextOne() {
        QFETCH(QJsonValue, state);
        QFETCH(bool, on);
        QCOMPARE(AlarmRecord::isOnState(state), on);
    }

    // An approval holds for the exact command: one space added at the end makes a different digest
    // and so an unapproved command.
    void approvalsAreDigestsInStorage() {
        ScriptApprovals approvals(*storage_);
        const QString cmd = QStringLiteral("notify-send 'tea' && echo 好");
        QVERIFY(!approvals.isApproved(cmd));
        QVERIFY(approvals.approve(cmd));
        // Approving the same command again succeeds without adding an entry; the stored array
        // below has exactly one digest, the SHA-256 of the command's UTF-8 bytes in hex.
        QVERIFY(approvals.approve(cmd));
        QVERIFY(approvals.isApproved(cmd));
        QVERIFY(!approvals.isApproved(cmd % u' '));
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(cmd.toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(storage_->value(QStringLiteral("approvedScripts")), QStringLiteral("[\"%1\"]").arg(digest));
        // The command itself must not be readable from the storage, only its digest.
        QVERIFY(!storage_->value(QStringLiteral("approvedScripts")).contains(QStringLiteral("notify")));
        QVERIFY(approvals.revoke(cmd));
        QVERIFY(!approvals.isApproved(cmd));
    }

    // Text that can't be read as a list of approvals approves nothing. The next approve() starts a
    // new list and keeps the old text under approvedScripts.unreadable, so that overwriting the
    // key does not destroy it.
    void unreadableApprovalsAreKeptAside() {
        storage_->set(QStringLiteral("approvedScripts"), QStringLiteral("{oops"));
        ScriptApprovals approvals(*storage_);
        QVERIFY(!approvals.isApproved(QStringLiteral("ls")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("approvedScripts was unreadable")));
        QVERIFY(approvals.approve(QStringLiteral("ls")));
        QVERIFY(approvals.isApproved(QStringLiteral("ls")));
        QCOMPARE(storage_->value(QStringLiteral("approvedScripts.unreadable")), QStringLiteral("{oops"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAlarmCache)
#include "tst_alarm_cache.moc"
