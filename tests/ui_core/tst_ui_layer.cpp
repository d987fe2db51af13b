// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;

// Exercises UiLayer, the set of settings, catalogue, bus and host client that one window owns, on
// top of a real HostBridge with two stub commands. A fresh bridge is made before each test and
// dropped after it, while the storage directory and the clock are shared by all tests. Layers are
// locals of the test slots, so they are gone before the bridge they were built on. Settings load
// asynchronously: a new layer starts out in zh-CN, and a test that needs the loaded values must
// let the event loop run first.
class TestUiLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void settingsFileInTraditionalSwitchesTheCatalogue();
    void catalogueFollowsTheStoreAtOnce();
    void onlyTheMainWindowInstallsQtTexts();
    void eachWindowHasItsOwnObjects();
    void takeOnce();
    void hostListenersGoWithTheLayer();

private:
    // The default empty query carries no type, so it makes a main-window layer.
    std::unique_ptr<UiLayer> makeLayer(const QString& query = {});

    QTemporaryDir dir_;
    std::unique_ptr<LocalStorage> storage_;
    ManualClock clock_;
    std::unique_ptr<HostBridge> bridge_;
    // The JSON that read_setting replies with. It is looked up at the time of the call, so a test
    // can alter it until the layer reads it.
    QString answer_;
};

void TestUiLayer::init() {
    QVERIFY(dir_.isValid());
    if (!storage_)
        storage_ = std::make_unique<LocalStorage>(dir_.path());
    // Set anew for each test, because one test rewrites the language in it.
    answer_ = QStringLiteral(
        R"({"delayMindMin":5,"lang":"zh-CN","runWithSystem":true,"miniWithRun":false,"turnonAfterEdit":true,"showSidebar":true})");
    bridge_ = std::make_unique<HostBridge>();
    bridge_->registerCommand(QStringLiteral("read_setting"), {{QStringLiteral("name"), ArgType::Text}},
                             [this](const HostCall&, HostReply reply) { reply(HostResult::ok(answer_)); });
    // Accepts the content and drops it, so nothing written in a test comes back through
    // read_setting.
    bridge_->registerCommand(
        QStringLiteral("write_setting"),
        {{QStringLiteral("name"), ArgType::Text}, {QStringLiteral("content"), ArgType::Text}},
        [](const HostCall&, HostReply reply) { reply(HostResult::ok()); });
}

void TestUiLayer::cleanup() {
    bridge_.reset();
}

std::unique_ptr<UiLayer> TestUiLayer::makeLayer(const QString& query) {
    return std::make_unique<UiLayer>(*bridge_, *storage_, clock_, StartParams::fromQuery(query));
}

void TestUiLayer::settingsFileInTraditionalSwitchesTheCatalogue() {
    // Must happen before the layer exists, so that its first read already gets zh-TW.
    answer_.replace(QStringLiteral("zh-CN"), QStringLiteral("zh-TW"));
    auto layer = makeLayer();
    // Created in the store's value before loading.
    QCOMPARE(layer->catalogue().language(), QStringLiteral("zh-CN"));
    QCOMPARE(layer->catalogue().t(QStringLiteral("设置")), QStringLiteral("设置"));
    // Both messages must be announced before the loading that logs them. Qt Test fails the test if
    // an announced message never comes, so this also pins the log texts, with the new language
    // ahead of the old one.
    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-TW zh-CN");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-TW");
    QTRY_VERIFY_WITH_TIMEOUT(layer->settings().isLoaded(), 5000);
    QCOMPARE(layer->catalogue().language(), QStringLiteral("zh-TW"));
    QCOMPARE(layer->catalogue().t(QStringLiteral("设置")), QStringLiteral("設定"));
    QCOMPARE(layer->catalogue().t(QStringLiteral("每天")), QStringLiteral("每天"));
}

void TestUiLayer::catalogueFollowsTheStoreAtOnce() {
    auto layer = makeLayer();
    QTRY_VERIFY_WITH_TIMEOUT(layer->settings().isLoaded(), 5000);
    // Attached only after loading has finished, so a change caused by loading can't be counted.
    QSignalSpy spy(&layer->catalogue(), &MessageCatalogue::languageChanged);
    layer->settings().set(QStringLiteral("lang"), QStringLiteral("zh-TW"));
    QCOMPARE(spy.count(), 1); // no event-loop turn needed
    QCOMPARE(layer->catalogue().t(QStringLiteral("登录")), QStringLiteral("登入"));
    layer->settings().set(QStringLiteral("delayMindMin"), 3); // other keys leave it alone
    QCOMPARE(spy.count(), 1);
    layer->settings().set(QStringLiteral("lang"), QStringLiteral("zh-CN"));
    QCOMPARE(layer->catalogue().t(QStringLiteral("登录")), QStringLiteral("登录"));
}

void TestUiLayer::onlyTheMainWindowInstallsQtTexts() {
    // Looks the text up afresh on each call, since the answer depends on the translators installed
    // at that moment. With none that knows the text, translate returns the source text "Save".
    const auto save = [] { return QCoreApplication::translate("QPlatformTheme", "Save"); };
    {
        // The popup comes first, while no main window exists, so a translator installed by it
        // would show up in the next check.
        auto popup = makeLayer(QStringLiteral("type=showAlarm&popup_id=x"));
        QVERIFY(!popup->catalogue().installsQtTranslations());
        QCOMPARE(save(), QStringLiteral("Save"));
        auto main = makeLayer();
        QVERIFY(main->catalogue().installsQtTranslations());
        QCOMPARE(save(), QStringLiteral("保存"));
        main->settings().set(QStringLiteral("lang"), QStringLiteral("zh-TW"));
        QCOMPARE(save(), QStringLiteral("儲存"));
        popup->settings().set(QStringLiteral("lang"),
                              QStringLiteral("zh-CN")); // a popup changes nothing app-wide
        QCOMPARE(save(), QStringLiteral("儲存"));
    }
    // Both layers died with the block, and the main window's translator has to go with them;
    // otherwise it would leak into the rest of the process.
    QCOMPARE(save(), QStringLiteral("Save"));
}

void TestUiLayer::eachWindowHasItsOwnObjects() {
    auto a = makeLayer();
    auto b = makeLayer(QStringLiteral("type=showPomodoro&popup_id=p"));
    QVERIFY(&a->bus() != &b->bus());
    QVERIFY(&a->settings() != &b->settings());
    QVERIFY(&a->catalogue() != &b->catalogue());
    QVERIFY(&a->host() != &b->host());
    // These two are handed in by reference, so both layers must give back the very same objects;
    // the addresses are compared, not the contents.
    QCOMPARE(&a->storage(), &b->storage());
    QCOMPARE(&a->clock(), &b->clock());
    QVERIFY(a->isMainWindow());
    QVERIFY(!b->isMainWindow());
    QCOMPARE(b->params().popupId, QStringLiteral("p"));
    int calls = 0;
    a->bus().on(Event_updateAccount, [&](const QJsonValue&) { ++calls; });
    b->bus().emit(Event_updateAccount);
    QCOMPARE(calls, 0);
}

void TestUiLayer::takeOnce() {
    auto layer = makeLayer();
    // The first request for a name succeeds and later ones fail. The record is kept per name and
    // per layer, so "scheduler" is free again in a second layer while the first is still alive.
    QVERIFY(layer->takeOnce(QStringLiteral("scheduler")));
    QVERIFY(!layer->takeOnce(QStringLiteral("scheduler")));
    QVERIFY(layer->takeOnce(QStringLiteral("pomodoroMgr")));
    auto other = makeLayer();
    QVERIFY(other->takeOnce(QStringLiteral("scheduler")));
}

void TestUiLayer::hostListenersGoWithTheLayer() {
    int heard = 0;
    auto layer = makeLayer();
    layer->host().listen(QStringLiteral("tray-quit-requested"), [&](const QJsonValue&) { ++heard; });
    // That a listener stays silent can't be waited for. The witness hears the same event, so once
    // it has counted it, the event has gone out and the other counter can be judged.
    auto witness = makeLayer();
    int witnessHeard = 0;
    witness->host().listen(QStringLiteral("tray-quit-requested"), [&](const QJsonValue&) { ++witnessHeard; });
    layer.reset();
    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    QTRY_COMPARE_WITH_TIMEOUT(witnessHeard, 1, 5000);
    QCOMPARE(heard, 0);

    // An answer that arrives after its layer is gone is dropped.
    bool answered = false;
    auto gone = makeLayer();
    gone->host().invoke(QStringLiteral("read_setting"),
                        {{QStringLiteral("name"), QStringLiteral("main-setting")}},
                        [&](const HostResult&) { answered = true; });
    // The layer dies before the event loop turns. The test relies on invoke not answering within
    // the call, or the flag would already be set.
    gone.reset();
    bool later = false;
    // Asked after the dropped request, so its answer marks the point by which the earlier one
    // would have arrived.
    witness->host().invoke(QStringLiteral("read_setting"),
                           {{QStringLiteral("name"), QStringLiteral("main-setting")}},
                           [&](const HostResult&) { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
    QVERIFY(!answered);
}

QTEST_GUILESS_MAIN(TestUiLayer)
#include "tst_ui_layer.moc"
