// SPDX-License-Identifier: MIT
#pragma once

// A main view over a real host bridge whose settings commands keep the file
// text in memory: for the main view's tests and its pictures.

#include "host/host_bridge.h"
#include "ui/core/clock.h"
#include "ui/core/local_storage.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/shell/main_view.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

namespace brimbell::test {

// The host side of the settings: the render-setting text as the host would
// hold it in its file, and every call the view makes.
struct FakeHost {
    HostBridge bridge;
    QString renderSetting; // compact JSON, empty when there is no file
    QList<QJsonObject> writes;
    QList<bool> runWithSystemCalls;
    QStringList languageEvents;
    int hideCalls = 0;

    QJsonObject lastWrite() const { return writes.isEmpty() ? QJsonObject() : writes.last(); }

    FakeHost() {
        bridge.registerCommand(
            QStringLiteral("read_setting"), {{QStringLiteral("name"), ArgType::Text}},
            [this](const HostCall& call, HostReply reply) {
                reply(HostResult::ok(call.text(QStringLiteral("name")) == QLatin1String("render-setting")
                                         ? renderSetting
                                         : QString()));
            });
        bridge.registerCommand(
            QStringLiteral("write_setting"),
            {{QStringLiteral("name"), ArgType::Text}, {QStringLiteral("content"), ArgType::Text}},
            [this](const HostCall& call, HostReply reply) {
                const QJsonObject o =
                    QJsonDocument::fromJson(call.text(QStringLiteral("content")).toUtf8()).object();
                writes.append(o);
                renderSetting = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
                reply(HostResult::ok());
            });
        bridge.registerCommand(QStringLiteral("set_run_with_system"),
                               {{QStringLiteral("enabled"), ArgType::Bool}},
                               [this](const HostCall& call, HostReply reply) {
                                   runWithSystemCalls.append(call.boolean(QStringLiteral("enabled")));
                                   reply(HostResult::ok());
                               });
        bridge.registerCommand(QStringLiteral("hide_main_window"), {},
                               [this](const HostCall&, HostReply reply) {
                                   ++hideCalls;
                                   reply(HostResult::ok());
                               });
        bridge.listen(QStringLiteral("tray-language-changed"),
                      [this](const QJsonValue& v) { languageEvents.append(v.toString()); });
    }
};

// One main window's UI layer with its main view; made again to "restart".
struct Window {
    std::unique_ptr<UiLayer> layer;
    std::unique_ptr<MainView> view;
    int loginOpened = 0;
    QStringList selected;
    QStringList refreshed;

    Window(FakeHost& host, LocalStorage& storage, Clock& clock) {
        layer = std::make_unique<UiLayer>(host.bridge, storage, clock, StartParams{});
        QTRY_VERIFY(layer->settings().isLoaded());
        MainViewParts parts;
        parts.loginPanel = [this](QWidget*) { return std::function<void()>([this] { ++loginOpened; }); };
        parts.pageSelected = [this](const QString& nav, QWidget*) { selected.append(nav); };
        parts.refreshGroup = [this](QWidget* list) {
            refreshed.append(list->property("category").toString());
        };
        view = std::make_unique<MainView>(*layer, parts);
        view->resize(760, 460);
        view->show();
    }
};

} // namespace brimbell::test
