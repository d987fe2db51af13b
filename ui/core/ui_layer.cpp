// SPDX-License-Identifier: MIT
#include "ui/core/ui_layer.h"

#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"

namespace brimbell {

UiLayer::UiLayer(HostBridge& bridge, LocalStorage& storage, Clock& clock, StartParams params, QObject* parent)
    : QObject(parent), storage_(storage), clock_(clock), params_(std::move(params)),
      host_(new HostClient(bridge, this)), settings_(new SettingsStore(*host_, this)),
      catalogue_(new MessageCatalogue(settings_->lang(), this)) {
    // Qt's own texts are app-wide; only the main window decides them.
    if (isMainWindow())
        catalogue_->setInstallsQtTranslations(true);
    connect(settings_, &SettingsStore::valueChanged, catalogue_,
            [this](const QString& key, const QJsonValue& value) {
                if (key == QLatin1String("lang"))
                    catalogue_->setLanguage(value.toString());
            });
    settings_->readConfig();
}

UiLayer::~UiLayer() {
    // The children (catalogue, store, client) go with the QObject; the
    // client's host listeners go with it.
}

bool UiLayer::takeOnce(const QString& what) {
    if (inited_.contains(what))
        return false;
    inited_.insert(what);
    return true;
}

} // namespace brimbell
