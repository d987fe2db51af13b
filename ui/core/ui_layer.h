// SPDX-License-Identifier: MIT
#pragma once

#include "ui/core/event_bus.h"
#include "ui/core/start_params.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace brimbell {

class Clock;
class HostBridge;
class HostClient;
class LocalStorage;
class MessageCatalogue;
class SettingsStore;

// What every top-level window's UI layer starts with: its own event bus,
// settings store, message catalogue and host client, plus the shared local
// storage and clock. Feature layers keep their per-window objects beside it
// (the composition root owns them); nothing here is global.
//
// On construction the catalogue starts in "zh-CN" and follows the store's
// `lang` from then on (switching at once on every change), and the store's
// readConfig() is started. The main window's catalogue also keeps Qt's own
// translations installed on the application.
class UiLayer : public QObject {
    Q_OBJECT
public:
    UiLayer(HostBridge& bridge, LocalStorage& storage, Clock& clock, StartParams params,
            QObject* parent = nullptr);
    ~UiLayer() override;

    EventBus& bus() { return bus_; }
    SettingsStore& settings() { return *settings_; }
    MessageCatalogue& catalogue() { return *catalogue_; }
    HostClient& host() { return *host_; }
    LocalStorage& storage() { return storage_; }
    Clock& clock() { return clock_; }
    const StartParams& params() const { return params_; }
    bool isMainWindow() const { return params_.isMain(); }

    // "Once per UI layer": true the first time it is asked for a name, false
    // ever after, so a second initialization of a module adds nothing.
    bool takeOnce(const QString& what);

private:
    EventBus bus_;
    LocalStorage& storage_;
    Clock& clock_;
    StartParams params_;
    HostClient* host_;
    SettingsStore* settings_;
    MessageCatalogue* catalogue_;
    QSet<QString> inited_;
};

} // namespace brimbell
