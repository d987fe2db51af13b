// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"
#include "ui/core/settings_store.h"
#if __has_include("host/commands/settings_files.h")
#include "host/commands/settings_files.h"
// Set only when the header can be found, so the file builds without it. The last test checks this
// macro and skips itself when it is not defined.
#define HAVE_HOST_SETTINGS_FILES 1
#endif
#include "ui/core/host_client.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;

namespace {

// The same values a new store starts with, in the order of SettingsStore::keys(). Loading this
// text therefore changes nothing, and tests that keep it as the answer can blame any write on
// their own calls.
const QString kDefaultsCompact = QStringLiteral(
    R"({"delayMindMin":5,"lang":"zh-CN","runWithSystem":true,"miniWithRun":false,"turnonAfterEdit":true,"showSidebar":true})");

// A Qt message handler is a plain function and cannot capture the test object, so the list is
// reached through this pointer. It points to lines_ while a test runs and is null otherwise.
QStringList* capturedLines = nullptr;

// Takes messages of any type and does not pass them on, so while it is installed they end up in
// the list and not on the console.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedLines)
        capturedLines->append(message);
}

} // namespace

// Tests a SettingsStore against a host made of lambdas on a real bridge. A test sets readAnswer_,
// readError_ or writeError_, creates the store, loads or changes it, lets the traffic drain with
// settle() and then looks at writes_ and at the printed lines_. The replies are asynchronous, so
// counts mean little before settle() has run.
class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void defaultsBeforeLoading();
    void loadWithoutFileWritesNothing();
    void loadThatChangesValuesSavesOnce();
    void changeBeforeLoadIsOverwrittenAndNotSaved();
    void changesInOneStepAreSavedOnce();
    void failedOrUnreadableLoadStillArmsSaving_data();
    void failedOrUnreadableLoadStillArmsSaving();
    void partialAndForeignAnswer();
    void failedSaveIsOnlyPrinted();
    void refusesValuesTheHostCannotStore_data();
    void refusesValuesTheHostCannotStore();
    void saveTextIsTabIndentedInKeyOrder();
    void realHostParserAcceptsWhatIsSaved();

private:
    // Several round trips through the bridge: every notification, save and
    // answer that was going to happen has happened afterwards.
    void settle();
    // Matches the start of a line only, for messages whose tail is long or varies, such as a
    // dumped value or an error reason.
    bool hasLine(const QString& start) const;
    void makeStore();

    // Each of these three is built on the one before it, so they must be destroyed from the bottom
    // up. cleanup() does that explicitly, and the declaration order gives the same result.
    std::unique_ptr<HostBridge> bridge_;
    std::unique_ptr<HostClient> client_;
    std::unique_ptr<SettingsStore> store_;
    // Looked up when the command runs, not when it is registered, so a test can change it up to
    // the moment of the load.
    QJsonValue readAnswer_;
    // Any text here makes the read fail with that message, and readAnswer_ is then not used.
    // writeError_ works the same way for saving.
    QString readError_;
    QString writeError_;
    // The content of each save that was attempted, in order, including those answered with an
    // error.
    QStringList writes_;
    int reads_ = 0;
    QStringList lines_;
    QtMessageHandler previousHandler_ = nullptr;
};

// Restores the answers to a successful load of the defaults. The store is left out on purpose:
// tests first arrange answers and then call makeStore().
void TestSettingsStore::init() {
    readAnswer_ = kDefaultsCompact;
    readError_.clear();
    writeError_.clear();
    writes_.clear();
    reads_ = 0;
    lines_.clear();
    bridge_ = std::make_unique<HostBridge>();
    bridge_->registerCommand(QStringLiteral("read_setting"), {{QStringLiteral("name"), ArgType::Text}},
                             [this](const HostCall& call, HostReply reply) {
                                 ++reads_;
                                 // A mismatch is recorded as a failure but returns from this
                                 // lambda only. No reply is sent then, so the test stops at its
                                 // next wait for loading.
                                 QCOMPARE(call.text(QStringLiteral("name")),
                                          QStringLiteral("render-setting"));
                                 if (!readError_.isEmpty())
                                     reply(HostResult::fail(readError_));
                                 else
                                     reply(HostResult::ok(readAnswer_));
                             });
    bridge_->registerCommand(
        QStringLiteral("write_setting"),
        {{QStringLiteral("name"), ArgType::Text}, {QStringLiteral("content"), ArgType::Text}},
        [this](const HostCall& call, HostReply reply) {
            QCOMPARE(call.text(QStringLiteral("name")), QStringLiteral("render-setting"));
            // Appended before success or failure is decided, which is why a failed save still
            // counts as one write.
            writes_.append(call.text(QStringLiteral("content")));
            if (!writeError_.isEmpty())
                reply(HostResult::fail(writeError_));
            else
                reply(HostResult::ok());
        });
    // Does nothing but answer. settle() uses it to push round trips through the same bridge.
    bridge_->registerCommand(QStringLiteral("ping"), {},
                             [](const HostCall&, HostReply reply) { reply(HostResult::ok()); });
    client_ = std::make_unique<HostClient>(*bridge_);
    // Set before the handler is installed, so no message is dropped in between. Bridge and client
    // exist by now, which keeps their start-up messages out of lines_.
    capturedLines = &lines_;
    previousHandler_ = qInstallMessageHandler(captureMessages);
}

void TestSettingsStore::cleanup() {
    // The handler is restored before the pointer is cleared and before the objects go, so messages
    // printed during destruction take the normal route.
    qInstallMessageHandler(previousHandler_);
    capturedLines = nullptr;
    // Store, client, bridge: users go before what they use.
    store_.reset();
    client_.reset();
    bridge_.reset();
}

void TestSettingsStore::makeStore() {
    store_ = std::make_unique<SettingsStore>(*client_);
}

void TestSettingsStore::settle() {
    // One round trip is not enough, because an answer can lead to a change notice, that to a save,
    // and the save to another answer. Four in a row leave room for such a chain.
    for (int i = 0; i < 4; ++i) {
        bool answered = false;
        client_->invoke(QStringLiteral("ping"), {}, [&](const HostResult&) { answered = true; });
        // The wait runs the event loop, which is what delivers the replies. It also keeps answered
        // alive until the lambda holding a reference to it has been called.
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    }
}

bool TestSettingsStore::hasLine(const QString& start) const {
    for (const QString& line : lines_) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}

// Looks at a store that was never told to load, so the values must come from the store itself. Key
// order is part of the check because the saved text follows it.
void TestSettingsStore::defaultsBeforeLoading() {
    makeStore();
    QCOMPARE(SettingsStore::keys(),
             (QStringList{QStringLiteral("delayMindMin"), QStringLiteral("lang"),
                          QStringLiteral("runWithSystem"), QStringLiteral("miniWithRun"),
                          QStringLiteral("turnonAfterEdit"), QStringLiteral("showSidebar")}));
    QVERIFY(!store_->isLoaded());
    QCOMPARE(store_->delayMindMin(), 5);
    QCOMPARE(store_->lang(), QStringLiteral("zh-CN"));
    QVERIFY(store_->runWithSystem());
    QVERIFY(!store_->miniWithRun());
    QVERIFY(store_->turnonAfterEdit());
    QVERIFY(store_->showSidebar());
    QCOMPARE(store_->toJson().size(), 6);
}

// The answer equals the defaults, so loading causes no change notice and hence no write.
void TestSettingsStore::loadWithoutFileWritesNothing() {
    makeStore();
    QSignalSpy loaded(store_.get(), &SettingsStore::loaded);
    store_->readConfig();
    // The second call comes while the first is still under way and must not send another request;
    // reads_ ends at 1 and loaded is emitted once.
    store_->readConfig();         // once per UI layer
    QVERIFY(!store_->isLoaded()); // asynchronous
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QCOMPARE(reads_, 1);
    QCOMPARE(loaded.count(), 1);
    QVERIFY(writes_.isEmpty());
    // value(0) gives an empty string for an empty list where first() would not be allowed, so a
    // missing message shows up as a plain comparison failure.
    QCOMPARE(lines_.value(0), QStringLiteral("[setting] readConfig start"));
    QVERIFY(lines_.contains(QStringLiteral("[setting] readConfig response: ") + kDefaultsCompact));
    QVERIFY(hasLine(QStringLiteral("[setting] readConfig parsed: {")));
    QCOMPARE(lines_.last(), QStringLiteral("[setting] readConfig done, isLoaded=true"));
    QVERIFY(!hasLine(QStringLiteral("[setting] watch triggered")));
}

// All six values differ from the defaults: six valueChanged signals, but one changed signal and
// one write for the whole load.
void TestSettingsStore::loadThatChangesValuesSavesOnce() {
    readAnswer_ = QStringLiteral(
        R"({"delayMindMin":10,"lang":"zh-TW","runWithSystem":false,"miniWithRun":true,"turnonAfterEdit":false,"showSidebar":false})");
    makeStore();
    QSignalSpy changed(store_.get(), &SettingsStore::changed);
    QSignalSpy valueChanged(store_.get(), &SettingsStore::valueChanged);
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QCOMPARE(store_->delayMindMin(), 10);
    QCOMPARE(store_->lang(), QStringLiteral("zh-TW"));
    QVERIFY(!store_->showSidebar());
    QCOMPARE(valueChanged.count(), 6);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(writes_.size(), 1);
    QCOMPARE(writes_.first(), store_->toIndentedText());
    // The notice reports isLoaded as true although the load itself caused the change. It runs
    // after loading has finished, and that is why the new values are saved.
    QVERIFY(
        hasLine(QStringLiteral("[setting] watch triggered, isLoaded: true value: {\"delayMindMin\":10,")));
    QVERIFY(hasLine(QStringLiteral("[setting] saveConfig: {\n\t\"delayMindMin\": 10,")));
    QVERIFY(lines_.contains(QStringLiteral("[setting] saveConfig done")));
}

void TestSettingsStore::changeBeforeLoadIsOverwrittenAndNotSaved() {
    makeStore();
    store_->readConfig();
    // Takes effect at once, as the next line checks, but the request is already out and its answer
    // will put the value back to true.
    store_->set(QStringLiteral("showSidebar"), false);
    QVERIFY(!store_->showSidebar());
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QVERIFY(store_->showSidebar()); // the loaded value
    // The only write carries the loaded values, never the early change.
    for (const QString& content : std::as_const(writes_))
        QVERIFY2(content.contains(QStringLiteral("\"showSidebar\": true")), qPrintable(content));
    // Either no write or one is accepted: the value changed twice but ended where it began, and
    // only the content of a write matters here.
    QVERIFY(writes_.size() <= 1);

    // A change that happens before loading and is never overwritten is not
    // saved either: a second store with an answer that lacks the key.
    writes_.clear();
    lines_.clear();
    readAnswer_ = QString();
    store_ = std::make_unique<SettingsStore>(*client_);
    // readConfig() is never called on this store, so it stays unloaded. The change is noticed and
    // printed, but no write may follow.
    store_->set(QStringLiteral("delayMindMin"), 7);
    settle();
    QVERIFY(
        hasLine(QStringLiteral("[setting] watch triggered, isLoaded: false value: {\"delayMindMin\":7,")));
    QVERIFY(writes_.isEmpty());
}

void TestSettingsStore::changesInOneStepAreSavedOnce() {
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    // Lets the traffic of the load end before the spy is attached, so that only the changes below
    // are counted.
    settle();
    QSignalSpy changed(store_.get(), &SettingsStore::changed);
    QVERIFY(store_->set(QStringLiteral("delayMindMin"), 3));
    QVERIFY(store_->set(QStringLiteral("miniWithRun"), true));
    QVERIFY(store_->set(QStringLiteral("lang"), QStringLiteral("zh-TW")));
    // set() returns true for a value that is already in place: it tells whether the value was
    // acceptable, not whether anything changed.
    QVERIFY(store_->set(QStringLiteral("turnonAfterEdit"), true)); // unchanged: not a change
    settle();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(writes_.size(), 1);
    QVERIFY(writes_.first().contains(QStringLiteral("\"delayMindMin\": 3")));
    QVERIFY(writes_.first().contains(QStringLiteral("\"miniWithRun\": true")));
    QVERIFY(writes_.first().contains(QStringLiteral("\"lang\": \"zh-TW\"")));

    // The next step's change is saved on its own, with everything.
    QVERIFY(store_->set(QStringLiteral("showSidebar"), false));
    settle();
    QCOMPARE(writes_.size(), 2);
    // A save carries the full set of values, so the 3 from the earlier step appears again although
    // only showSidebar changed.
    QVERIFY(writes_.last().contains(QStringLiteral("\"delayMindMin\": 3")));
    QVERIFY(writes_.last().contains(QStringLiteral("\"showSidebar\": false")));

    // Setting a value back and forth inside one step still notifies once.
    QVERIFY(store_->set(QStringLiteral("showSidebar"), true));
    QVERIFY(store_->set(QStringLiteral("showSidebar"), false));
    settle();
    QCOMPARE(writes_.size(), 3);
}

// Three ways to get no usable values: the host reports an error, the text is not JSON, and the
// text is valid JSON but an array instead of an object.
void TestSettingsStore::failedOrUnreadableLoadStillArmsSaving_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("answer");
    QTest::newRow("command fails") << QStringLiteral("unknown command") << QString();
    QTest::newRow("not json") << QString() << QStringLiteral("{delayMindMin: 5");
    QTest::newRow("json but no object") << QString() << QStringLiteral("[1,2]");
}

void TestSettingsStore::failedOrUnreadableLoadStillArmsSaving() {
    QFETCH(QString, error);
    QFETCH(QString, answer);
    readError_ = error;
    readAnswer_ = answer;
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QVERIFY(hasLine(QStringLiteral("[setting] readConfig error:")));
    QCOMPARE(lines_.last(), QStringLiteral("[setting] readConfig done, isLoaded=true"));
    QVERIFY(writes_.isEmpty());
    // A temporary store that never loaded serves as the reference for the defaults, so the values
    // need not be repeated here.
    QCOMPARE(store_->toIndentedText(), SettingsStore(*client_).toIndentedText()); // defaults
    // A failed load counts as finished. If isLoaded stayed false, no later change would ever be
    // saved, and this set() would leave writes_ empty.
    store_->set(QStringLiteral("runWithSystem"), false);
    settle();
    QCOMPARE(writes_.size(), 1);
}

void TestSettingsStore::partialAndForeignAnswer() {
    // Keys the answer lacks keep their values; keys that are not ours and
    // values of the wrong type stay out.
    readAnswer_ = QStringLiteral(R"({"lang":"zh-TW","oldKey":1,"showSidebar":"no","delayMindMin":2.5})");
    makeStore();
    // Set before the load and missing from the answer, so nothing overwrites it and it must still
    // be true afterwards.
    store_->set(QStringLiteral("miniWithRun"), true);
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QCOMPARE(store_->lang(), QStringLiteral("zh-TW"));
    QVERIFY(store_->miniWithRun());
    QVERIFY(store_->showSidebar());
    QCOMPARE(store_->delayMindMin(), 5);
    QVERIFY(!store_->toJson().contains(QStringLiteral("oldKey")));
    QVERIFY(hasLine(QStringLiteral("[setting] value of the wrong type ignored for showSidebar")));
    // An early set() and the load both changed values, yet a single write is enough for them.
    QCOMPARE(writes_.size(), 1);
}

void TestSettingsStore::failedSaveIsOnlyPrinted() {
    writeError_ = QStringLiteral("disk full");
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    // The default answer changes nothing, so this set() causes the only write, and that one is
    // refused.
    store_->set(QStringLiteral("delayMindMin"), 9);
    settle();
    QCOMPARE(writes_.size(), 1);
    QVERIFY(lines_.contains(QStringLiteral("[setting] saveConfig error: disk full")));
    QVERIFY(!lines_.contains(QStringLiteral("[setting] saveConfig done")));
    // A failed save does not roll the value back; the store keeps 9 although the host did not
    // accept it.
    QCOMPARE(store_->delayMindMin(), 9);
    // The next change saves everything again.
    writeError_.clear();
    store_->set(QStringLiteral("lang"), QStringLiteral("zh-TW"));
    settle();
    QCOMPARE(writes_.size(), 2);
    // The 9 from the refused save goes along with the new language, since each save contains all
    // values. No separate retry is needed.
    QVERIFY(writes_.last().contains(QStringLiteral("\"delayMindMin\": 9")));
}

// Values are not converted: the text "5" is no number, 0 is not false and "true" is not true.
void TestSettingsStore::refusesValuesTheHostCannotStore_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("fraction minutes") << QStringLiteral("delayMindMin") << QJsonValue(2.5);
    QTest::newRow("null minutes") << QStringLiteral("delayMindMin") << QJsonValue(QJsonValue::Null);
    QTest::newRow("text minutes") << QStringLiteral("delayMindMin") << QJsonValue(QStringLiteral("5"));
    // This is 2 to the power of 32, one more than the largest unsigned 32-bit number, 4294967295.
    // It is a whole number, so only a range check can refuse it.
    QTest::newRow("minutes beyond 32 bits") << QStringLiteral("delayMindMin") << QJsonValue(4294967296.0);
    QTest::newRow("number lang") << QStringLiteral("lang") << QJsonValue(1);
    QTest::newRow("text boolean") << QStringLiteral("runWithSystem") << QJsonValue(QStringLiteral("true"));
    QTest::newRow("number boolean") << QStringLiteral("showSidebar") << QJsonValue(0);
    QTest::newRow("unknown key") << QStringLiteral("theme") << QJsonValue(QStringLiteral("dark"));
}

void TestSettingsStore::refusesValuesTheHostCannotStore() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    // Taken after loading, so that the comparison below covers all keys and not just the one being
    // set.
    const QJsonObject before = store_->toJson();
    QSignalSpy valueChanged(store_.get(), &SettingsStore::valueChanged);
    // The refusal is visible in the return value alone: no signal, no changed value and no write.
    QVERIFY(!store_->set(key, value));
    settle();
    QCOMPARE(store_->toJson(), before);
    QCOMPARE(valueChanged.count(), 0);
    QVERIFY(writes_.isEmpty());
}

void TestSettingsStore::saveTextIsTabIndentedInKeyOrder() {
    makeStore();
    // Also shows that set() checks the type of lang but accepts texts that are no known language.
    // The quotes must come out escaped in the saved text.
    store_->set(QStringLiteral("lang"), QStringLiteral("zh-\"TW\"")); // quoted as JSON
    // JSON numbers are doubles in Qt, so 15.0 has to pass as whole and be written as 15.
    store_->set(QStringLiteral("delayMindMin"), 15.0);                // an integral number is an integer
    // Neither the order nor the tabs come from Qt's own writer: QJsonObject sorts its keys, which
    // would put miniWithRun before runWithSystem, and QJsonDocument indents with four spaces.
    QCOMPARE(store_->toIndentedText(), QStringLiteral("{\n"
                                                      "\t\"delayMindMin\": 15,\n"
                                                      "\t\"lang\": \"zh-\\\"TW\\\"\",\n"
                                                      "\t\"runWithSystem\": true,\n"
                                                      "\t\"miniWithRun\": false,\n"
                                                      "\t\"turnonAfterEdit\": true,\n"
                                                      "\t\"showSidebar\": true\n"
                                                      "}"));
    // Called directly, saving works without a load. The two earlier changes caused no write of
    // their own, so exactly one entry is expected.
    store_->saveConfig();
    settle();
    QCOMPARE(writes_, QStringList{store_->toIndentedText()});
}

// Sends the store's text through the real reading and writing code and back, where the other tests
// only compare it with what they expect.
void TestSettingsStore::realHostParserAcceptsWhatIsSaved() {
#ifndef HAVE_HOST_SETTINGS_FILES
    QSKIP("the host's settings commands are not built yet");
#else
    // The host's own settings commands on a temporary app directory.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsFiles files([path = dir.path()] { return path; });
    // Registered under the names init() already used; the test relies on these handlers answering
    // instead of the lambdas there. They refer to the local files object, so they are usable only
    // while this function runs.
    bridge_->registerCommand(QStringLiteral("read_setting"), {{QStringLiteral("name"), ArgType::Text}},
                             [&files](const HostCall& call, HostReply reply) {
                                 reply(HostResult::ok(files.readSetting(call.text(QStringLiteral("name")))));
                             });
    bridge_->registerCommand(
        QStringLiteral("write_setting"),
        {{QStringLiteral("name"), ArgType::Text}, {QStringLiteral("content"), ArgType::Text}},
        [&files](const HostCall& call, HostReply reply) {
            files.writeSetting(call.text(QStringLiteral("name")), call.text(QStringLiteral("content")));
            reply(HostResult::ok());
        });
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    store_->set(QStringLiteral("delayMindMin"), 12);
    store_->set(QStringLiteral("lang"), QStringLiteral("zh-TW"));
    store_->set(QStringLiteral("showSidebar"), false);
    settle();
    // The store sent tab-indented text and gets compact text back, so the content was parsed on
    // the way and not merely echoed. The three untouched keys keep their defaults.
    QCOMPARE(
        files.readSetting(QStringLiteral("render-setting")),
        QStringLiteral(
            R"({"delayMindMin":12,"lang":"zh-TW","runWithSystem":true,"miniWithRun":false,"turnonAfterEdit":true,"showSidebar":false})"));

    // A fresh store (a restart of the UI layer) loads what was saved.
    store_ = std::make_unique<SettingsStore>(*client_);
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    QCOMPARE(store_->delayMindMin(), 12);
    QCOMPARE(store_->lang(), QStringLiteral("zh-TW"));
    QVERIFY(!store_->showSidebar());
    // The handlers on the bridge refer to files, which ends with this function, so the store is
    // dropped here and not left to cleanup().
    store_.reset();
#endif
}

// Creates a QCoreApplication without a GUI: the store needs an event loop for its replies but no
// widgets.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
