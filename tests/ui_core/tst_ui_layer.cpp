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
using namespace Qt::StringLiterals;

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
    std::unique_ptr<UiLayer> makeLayer(const QString& query = {});

    QTemporaryDir dir_;
    std::unique_ptr<LocalStorage> storage_;
    ManualClock clock_;
    std::unique_ptr<HostBridge> bridge_;
    QString answer_;
};

void TestUiLayer::init() {
    QVERIFY(dir_.isValid());
    if (!storage_)
        storage_ = std::make_unique<LocalStorage>(dir_.path());
    answer_ =
        uR"({"delayMindMin":5,"lang":"zh-CN","runWithSystem":true,"miniWithRun":false,"turnonAfterEdit":true,"showSidebar":true})"_s;
    bridge_ = std::make_unique<HostBridge>();
    bridge_->registerCommand(u"read_setting"_s, {{u"name"_s, ArgType::Text}},
                             [this](const HostCall&, HostReply reply) { reply(HostResult::ok(answer_)); });
    bridge_->registerCommand(u"write_setting"_s, {{u"name"_s, ArgType::Text}, {u"content"_s, ArgType::Text}},
                             [](const HostCall&, HostReply reply) { reply(HostResult::ok()); });
}

void TestUiLayer::cleanup() {
    bridge_.reset();
}

std::unique_ptr<UiLayer> TestUiLayer::makeLayer(const QString& query) {
    return std::make_unique<UiLayer>(*bridge_, *storage_, clock_, StartParams::fromQuery(query));
}

void TestUiLayer::settingsFileInTraditionalSwitchesTheCatalogue() {
    answer_.replace(u"zh-CN"_s, u"zh-TW"_s);
    auto layer = makeLayer();
    // Created in the store's value before loading.
    QCOMPARE(layer->catalogue().language(), u"zh-CN"_s);
    QCOMPARE(layer->catalogue().t(u"设置"_s), u"设置"_s);
    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-TW zh-CN");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-TW");
    QTRY_VERIFY_WITH_TIMEOUT(layer->settings().isLoaded(), 5000);
    QCOMPARE(layer->catalogue().language(), u"zh-TW"_s);
    QCOMPARE(layer->catalogue().t(u"设置"_s), u"設定"_s);
    QCOMPARE(layer->catalogue().t(u"每天"_s), u"每天"_s);
}

void TestUiLayer::catalogueFollowsTheStoreAtOnce() {
    auto layer = makeLayer();
    QTRY_VERIFY_WITH_TIMEOUT(layer->settings().isLoaded(), 5000);
    QSignalSpy spy(&layer->catalogue(), &MessageCatalogue::languageChanged);
    layer->settings().set(u"lang"_s, u"zh-TW"_s);
    QCOMPARE(spy.count(), 1); // no event-loop turn needed
    QCOMPARE(layer->catalogue().t(u"登录"_s), u"登入"_s);
    layer->settings().set(u"delayMindMin"_s, 3); // other keys leave it alone
    QCOMPARE(spy.count(), 1);
    layer->settings().set(u"lang"_s, u"zh-CN"_s);
    QCOMPARE(layer->catalogue().t(u"登录"_s), u"登录"_s);
}

void TestUiLayer::onlyTheMainWindowInstallsQtTexts() {
    const auto save = [] { return QCoreApplication::translate("QPlatformTheme", "Save"); };
    {
        auto popup = makeLayer(u"type=showAlarm&popup_id=x"_s);
        QVERIFY(!popup->catalogue().installsQtTranslations());
        QCOMPARE(save(), u"Save"_s);
        auto main = makeLayer();
        QVERIFY(main->catalogue().installsQtTranslations());
        QCOMPARE(save(), u"保存"_s);
        main->settings().set(u"lang"_s, u"zh-TW"_s);
        QCOMPARE(save(), u"儲存"_s);
        popup->settings().set(u"lang"_s, u"zh-CN"_s); // a popup changes nothing app-wide
        QCOMPARE(save(), u"儲存"_s);
    }
    QCOMPARE(save(), u"Save"_s);
}

void TestUiLayer::eachWindowHasItsOwnObjects() {
    auto a = makeLayer();
    auto b = makeLayer(u"type=showPomodoro&popup_id=p"_s);
    QVERIFY(&a->bus() != &b->bus());
    QVERIFY(&a->settings() != &b->settings());
    QVERIFY(&a->catalogue() != &b->catalogue());
    QVERIFY(&a->host() != &b->host());
    QCOMPARE(&a->storage(), &b->storage());
    QCOMPARE(&a->clock(), &b->clock());
    QVERIFY(a->isMainWindow());
    QVERIFY(!b->isMainWindow());
    QCOMPARE(b->params().popupId, u"p"_s);
    int calls = 0;
    a->bus().on(Event_updateAccount, [&](const QJsonValue&) { ++calls; });
    b->bus().emit(Event_updateAccount);
    QCOMPARE(calls, 0);
}

void TestUiLayer::takeOnce() {
    auto layer = makeLayer();
    QVERIFY(layer->takeOnce(u"scheduler"_s));
    QVERIFY(!layer->takeOnce(u"scheduler"_s));
    QVERIFY(layer->takeOnce(u"pomodoroMgr"_s));
    auto other = makeLayer();
    QVERIFY(other->takeOnce(u"scheduler"_s));
}

void TestUiLayer::hostListenersGoWithTheLayer() {
    int heard = 0;
    auto layer = makeLayer();
    layer->host().listen(u"tray-quit-requested"_s, [&](const QJsonValue&) { ++heard; });
    auto witness = makeLayer();
    int witnessHeard = 0;
    witness->host().listen(u"tray-quit-requested"_s, [&](const QJsonValue&) { ++witnessHeard; });
    layer.reset();
    bridge_->emitEvent(u"tray-quit-requested"_s, QJsonValue::Null);
    QTRY_COMPARE_WITH_TIMEOUT(witnessHeard, 1, 5000);
    QCOMPARE(heard, 0);

    // An answer that arrives after its layer is gone is dropped.
    bool answered = false;
    auto gone = makeLayer();
    gone->host().invoke(u"read_setting"_s, {{u"name"_s, u"main-setting"_s}},
                        [&](const HostResult&) { answered = true; });
    gone.reset();
    bool later = false;
    witness->host().invoke(u"read_setting"_s, {{u"name"_s, u"main-setting"_s}},
                           [&](const HostResult&) { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
    QVERIFY(!answered);
}

QTEST_GUILESS_MAIN(TestUiLayer)
#include "tst_ui_layer.moc"
