// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"
#include "ui/core/settings_store.h"
#if __has_include("host/commands/settings_files.h")
#include "host/commands/settings_files.h"
#define HAVE_HOST_SETTINGS_FILES 1
#endif
#include "ui/core/host_client.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;
using namespace Qt::StringLiterals;

namespace {

const QString kDefaultsCompact =
    uR"({"delayMindMin":5,"lang":"zh-CN","runWithSystem":true,"miniWithRun":false,"turnonAfterEdit":true,"showSidebar":true})"_s;

QStringList* capturedLines = nullptr;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedLines)
        capturedLines->append(message);
}

} // namespace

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
    bool hasLine(const QString& start) const;
    void makeStore();

    std::unique_ptr<HostBridge> bridge_;
    std::unique_ptr<HostClient> client_;
    std::unique_ptr<SettingsStore> store_;
    QJsonValue readAnswer_;
    QString readError_;
    QString writeError_;
    QStringList writes_;
    int reads_ = 0;
    QStringList lines_;
    QtMessageHandler previousHandler_ = nullptr;
};

void TestSettingsStore::init() {
    readAnswer_ = kDefaultsCompact;
    readError_.clear();
    writeError_.clear();
    writes_.clear();
    reads_ = 0;
    lines_.clear();
    bridge_ = std::make_unique<HostBridge>();
    bridge_->registerCommand(u"read_setting"_s, {{u"name"_s, ArgType::Text}},
                             [this](const HostCall& call, HostReply reply) {
                                 ++reads_;
                                 QCOMPARE(call.text(u"name"_s), u"render-setting"_s);
                                 if (!readError_.isEmpty())
                                     reply(HostResult::fail(readError_));
                                 else
                                     reply(HostResult::ok(readAnswer_));
                             });
    bridge_->registerCommand(u"write_setting"_s, {{u"name"_s, ArgType::Text}, {u"content"_s, ArgType::Text}},
                             [this](const HostCall& call, HostReply reply) {
                                 QCOMPARE(call.text(u"name"_s), u"render-setting"_s);
                                 writes_.append(call.text(u"content"_s));
                                 if (!writeError_.isEmpty())
                                     reply(HostResult::fail(writeError_));
                                 else
                                     reply(HostResult::ok());
                             });
    bridge_->registerCommand(u"ping"_s, {},
                             [](const HostCall&, HostReply reply) { reply(HostResult::ok()); });
    client_ = std::make_unique<HostClient>(*bridge_);
    capturedLines = &lines_;
    previousHandler_ = qInstallMessageHandler(captureMessages);
}

void TestSettingsStore::cleanup() {
    qInstallMessageHandler(previousHandler_);
    capturedLines = nullptr;
    store_.reset();
    client_.reset();
    bridge_.reset();
}

void TestSettingsStore::makeStore() {
    store_ = std::make_unique<SettingsStore>(*client_);
}

void TestSettingsStore::settle() {
    for (int i = 0; i < 4; ++i) {
        bool answered = false;
        client_->invoke(u"ping"_s, {}, [&](const HostResult&) { answered = true; });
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

void TestSettingsStore::defaultsBeforeLoading() {
    makeStore();
    QCOMPARE(SettingsStore::keys(), (QStringList{u"delayMindMin"_s, u"lang"_s, u"runWithSystem"_s,
                                                 u"miniWithRun"_s, u"turnonAfterEdit"_s, u"showSidebar"_s}));
    QVERIFY(!store_->isLoaded());
    QCOMPARE(store_->delayMindMin(), 5);
    QCOMPARE(store_->lang(), u"zh-CN"_s);
    QVERIFY(store_->runWithSystem());
    QVERIFY(!store_->miniWithRun());
    QVERIFY(store_->turnonAfterEdit());
    QVERIFY(store_->showSidebar());
    QCOMPARE(store_->toJson().size(), 6);
}

void TestSettingsStore::loadWithoutFileWritesNothing() {
    makeStore();
    QSignalSpy loaded(store_.get(), &SettingsStore::loaded);
    store_->readConfig();
    store_->readConfig();         // once per UI layer
    QVERIFY(!store_->isLoaded()); // asynchronous
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QCOMPARE(reads_, 1);
    QCOMPARE(loaded.count(), 1);
    QVERIFY(writes_.isEmpty());
    QCOMPARE(lines_.value(0), u"[setting] readConfig start"_s);
    QVERIFY(lines_.contains(u"[setting] readConfig response: "_s + kDefaultsCompact));
    QVERIFY(hasLine(u"[setting] readConfig parsed: {"_s));
    QCOMPARE(lines_.last(), u"[setting] readConfig done, isLoaded=true"_s);
    QVERIFY(!hasLine(u"[setting] watch triggered"_s));
}

void TestSettingsStore::loadThatChangesValuesSavesOnce() {
    readAnswer_ =
        uR"({"delayMindMin":10,"lang":"zh-TW","runWithSystem":false,"miniWithRun":true,"turnonAfterEdit":false,"showSidebar":false})"_s;
    makeStore();
    QSignalSpy changed(store_.get(), &SettingsStore::changed);
    QSignalSpy valueChanged(store_.get(), &SettingsStore::valueChanged);
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QCOMPARE(store_->delayMindMin(), 10);
    QCOMPARE(store_->lang(), u"zh-TW"_s);
    QVERIFY(!store_->showSidebar());
    QCOMPARE(valueChanged.count(), 6);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(writes_.size(), 1);
    QCOMPARE(writes_.first(), store_->toIndentedText());
    QVERIFY(hasLine(u"[setting] watch triggered, isLoaded: true value: {\"delayMindMin\":10,"_s));
    QVERIFY(hasLine(u"[setting] saveConfig: {\n\t\"delayMindMin\": 10,"_s));
    QVERIFY(lines_.contains(u"[setting] saveConfig done"_s));
}

void TestSettingsStore::changeBeforeLoadIsOverwrittenAndNotSaved() {
    makeStore();
    store_->readConfig();
    store_->set(u"showSidebar"_s, false);
    QVERIFY(!store_->showSidebar());
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QVERIFY(store_->showSidebar()); // the loaded value
    // The only write carries the loaded values, never the early change.
    for (const QString& content : std::as_const(writes_))
        QVERIFY2(content.contains(u"\"showSidebar\": true"_s), qPrintable(content));
    QVERIFY(writes_.size() <= 1);

    // A change that happens before loading and is never overwritten is not
    // saved either: a second store with an answer that lacks the key.
    writes_.clear();
    lines_.clear();
    readAnswer_ = QString();
    store_ = std::make_unique<SettingsStore>(*client_);
    store_->set(u"delayMindMin"_s, 7);
    settle();
    QVERIFY(hasLine(u"[setting] watch triggered, isLoaded: false value: {\"delayMindMin\":7,"_s));
    QVERIFY(writes_.isEmpty());
}

void TestSettingsStore::changesInOneStepAreSavedOnce() {
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QSignalSpy changed(store_.get(), &SettingsStore::changed);
    QVERIFY(store_->set(u"delayMindMin"_s, 3));
    QVERIFY(store_->set(u"miniWithRun"_s, true));
    QVERIFY(store_->set(u"lang"_s, u"zh-TW"_s));
    QVERIFY(store_->set(u"turnonAfterEdit"_s, true)); // unchanged: not a change
    settle();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(writes_.size(), 1);
    QVERIFY(writes_.first().contains(u"\"delayMindMin\": 3"_s));
    QVERIFY(writes_.first().contains(u"\"miniWithRun\": true"_s));
    QVERIFY(writes_.first().contains(u"\"lang\": \"zh-TW\""_s));

    // The next step's change is saved on its own, with everything.
    QVERIFY(store_->set(u"showSidebar"_s, false));
    settle();
    QCOMPARE(writes_.size(), 2);
    QVERIFY(writes_.last().contains(u"\"delayMindMin\": 3"_s));
    QVERIFY(writes_.last().contains(u"\"showSidebar\": false"_s));

    // Setting a value back and forth inside one step still notifies once.
    QVERIFY(store_->set(u"showSidebar"_s, true));
    QVERIFY(store_->set(u"showSidebar"_s, false));
    settle();
    QCOMPARE(writes_.size(), 3);
}

void TestSettingsStore::failedOrUnreadableLoadStillArmsSaving_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("answer");
    QTest::newRow("command fails") << u"unknown command"_s << QString();
    QTest::newRow("not json") << QString() << u"{delayMindMin: 5"_s;
    QTest::newRow("json but no object") << QString() << u"[1,2]"_s;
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
    QVERIFY(hasLine(u"[setting] readConfig error:"_s));
    QCOMPARE(lines_.last(), u"[setting] readConfig done, isLoaded=true"_s);
    QVERIFY(writes_.isEmpty());
    QCOMPARE(store_->toIndentedText(), SettingsStore(*client_).toIndentedText()); // defaults
    store_->set(u"runWithSystem"_s, false);
    settle();
    QCOMPARE(writes_.size(), 1);
}

void TestSettingsStore::partialAndForeignAnswer() {
    // Keys the answer lacks keep their values; keys that are not ours and
    // values of the wrong type stay out.
    readAnswer_ = uR"({"lang":"zh-TW","oldKey":1,"showSidebar":"no","delayMindMin":2.5})"_s;
    makeStore();
    store_->set(u"miniWithRun"_s, true);
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    settle();
    QCOMPARE(store_->lang(), u"zh-TW"_s);
    QVERIFY(store_->miniWithRun());
    QVERIFY(store_->showSidebar());
    QCOMPARE(store_->delayMindMin(), 5);
    QVERIFY(!store_->toJson().contains(u"oldKey"_s));
    QVERIFY(hasLine(u"[setting] value of the wrong type ignored for showSidebar"_s));
    QCOMPARE(writes_.size(), 1);
}

void TestSettingsStore::failedSaveIsOnlyPrinted() {
    writeError_ = u"disk full"_s;
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    store_->set(u"delayMindMin"_s, 9);
    settle();
    QCOMPARE(writes_.size(), 1);
    QVERIFY(lines_.contains(u"[setting] saveConfig error: disk full"_s));
    QVERIFY(!lines_.contains(u"[setting] saveConfig done"_s));
    QCOMPARE(store_->delayMindMin(), 9);
    // The next change saves everything again.
    writeError_.clear();
    store_->set(u"lang"_s, u"zh-TW"_s);
    settle();
    QCOMPARE(writes_.size(), 2);
    QVERIFY(writes_.last().contains(u"\"delayMindMin\": 9"_s));
}

void TestSettingsStore::refusesValuesTheHostCannotStore_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("fraction minutes") << u"delayMindMin"_s << QJsonValue(2.5);
    QTest::newRow("null minutes") << u"delayMindMin"_s << QJsonValue(QJsonValue::Null);
    QTest::newRow("text minutes") << u"delayMindMin"_s << QJsonValue(u"5"_s);
    QTest::newRow("minutes beyond 32 bits") << u"delayMindMin"_s << QJsonValue(4294967296.0);
    QTest::newRow("number lang") << u"lang"_s << QJsonValue(1);
    QTest::newRow("text boolean") << u"runWithSystem"_s << QJsonValue(u"true"_s);
    QTest::newRow("number boolean") << u"showSidebar"_s << QJsonValue(0);
    QTest::newRow("unknown key") << u"theme"_s << QJsonValue(u"dark"_s);
}

void TestSettingsStore::refusesValuesTheHostCannotStore() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    const QJsonObject before = store_->toJson();
    QSignalSpy valueChanged(store_.get(), &SettingsStore::valueChanged);
    QVERIFY(!store_->set(key, value));
    settle();
    QCOMPARE(store_->toJson(), before);
    QCOMPARE(valueChanged.count(), 0);
    QVERIFY(writes_.isEmpty());
}

void TestSettingsStore::saveTextIsTabIndentedInKeyOrder() {
    makeStore();
    store_->set(u"lang"_s, u"zh-\"TW\""_s); // quoted as JSON
    store_->set(u"delayMindMin"_s, 15.0);   // an integral number is an integer
    QCOMPARE(store_->toIndentedText(), u"{\n"
                                       "\t\"delayMindMin\": 15,\n"
                                       "\t\"lang\": \"zh-\\\"TW\\\"\",\n"
                                       "\t\"runWithSystem\": true,\n"
                                       "\t\"miniWithRun\": false,\n"
                                       "\t\"turnonAfterEdit\": true,\n"
                                       "\t\"showSidebar\": true\n"
                                       "}"_s);
    store_->saveConfig();
    settle();
    QCOMPARE(writes_, QStringList{store_->toIndentedText()});
}

void TestSettingsStore::realHostParserAcceptsWhatIsSaved() {
#ifndef HAVE_HOST_SETTINGS_FILES
    QSKIP("the host's settings commands are not built yet");
#else
    // The host's own settings commands on a temporary app directory.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsFiles files([path = dir.path()] { return path; });
    bridge_->registerCommand(u"read_setting"_s, {{u"name"_s, ArgType::Text}},
                             [&files](const HostCall& call, HostReply reply) {
                                 reply(HostResult::ok(files.readSetting(call.text(u"name"_s))));
                             });
    bridge_->registerCommand(u"write_setting"_s, {{u"name"_s, ArgType::Text}, {u"content"_s, ArgType::Text}},
                             [&files](const HostCall& call, HostReply reply) {
                                 files.writeSetting(call.text(u"name"_s), call.text(u"content"_s));
                                 reply(HostResult::ok());
                             });
    makeStore();
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    store_->set(u"delayMindMin"_s, 12);
    store_->set(u"lang"_s, u"zh-TW"_s);
    store_->set(u"showSidebar"_s, false);
    settle();
    QCOMPARE(
        files.readSetting(u"render-setting"_s),
        uR"({"delayMindMin":12,"lang":"zh-TW","runWithSystem":true,"miniWithRun":false,"turnonAfterEdit":true,"showSidebar":false})"_s);

    // A fresh store (a restart of the UI layer) loads what was saved.
    store_ = std::make_unique<SettingsStore>(*client_);
    store_->readConfig();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isLoaded(), 5000);
    QCOMPARE(store_->delayMindMin(), 12);
    QCOMPARE(store_->lang(), u"zh-TW"_s);
    QVERIFY(!store_->showSidebar());
    store_.reset();
#endif
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
