// SPDX-License-Identifier: MIT
#pragma once

// An alarm popup's view in its own UI layer on a hand-driven clock, and the
// records it shows: for the popup views' tests and their pictures.

#include "host/host_bridge.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/sound_output.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/core/clock.h"
#include "ui/core/local_storage.h"
#include "ui/core/start_params.h"

#include <QAbstractAnimation>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <ui/core/ui_layer.h> // angle brackets: AUTOUIC takes a quoted ".../ui_*.h" for a form

namespace brimbell::test {

// 07:30:15 local time on a Monday.
inline qint64 ringMoment() {
    return QDateTime(QDate(2026, 3, 2), QTime(7, 30, 15)).toMSecsSinceEpoch();
}

inline QJsonObject alarmRecord(const QJsonValue& id, const QString& name, const QJsonValue& ring) {
    QJsonObject content{{QStringLiteral("type"), QStringLiteral("day")},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("time"), QJsonArray{QStringLiteral("07:30")}}};
    if (!ring.isUndefined())
        content.insert(QStringLiteral("ring"), ring);
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), 1},
                       {QStringLiteral("content"), content}};
}

inline QString encodedRecord(const QJsonObject& record) {
    return percentEncodeComponent(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

// One popup window's UI layer over a temporary app data directory.
struct PopupLayer {
    QTemporaryDir dir;
    HostBridge bridge;
    ManualClock clock{ringMoment()};
    std::unique_ptr<LocalStorage> storage;
    std::unique_ptr<UiLayer> layer;
    std::unique_ptr<SoundCatalogue> sounds;
    std::unique_ptr<AlarmPopupView> view;

    // module: where the sounds' players come from; null for the program's own.
    explicit PopupLayer(const QString& query, SoundModule* module = nullptr) {
        storage = std::make_unique<LocalStorage>(dir.path());
        layer = std::make_unique<UiLayer>(
            bridge, *storage, clock,
            StartParams::fromUrl(QUrl::fromEncoded(QStringLiteral("index.html").append(query).toUtf8())));
        sounds = std::make_unique<SoundCatalogue>(nullptr, module);
        view = std::make_unique<AlarmPopupView>(*layer, *sounds);
        view->resize(300, 180);
    }
    ~PopupLayer() {
        view.reset();
        sounds.reset();
        layer.reset();
    }
    bool anyRingActive() const {
        const auto rings = sounds->getData();
        return std::any_of(rings.begin(), rings.end(), [](Ring* r) { return r->isActive(); });
    }
    QLabel* label(const char* name) const { return view->findChild<QLabel*>(QLatin1String(name)); }
};

// The dialog's opening animation has run to its end.
inline void waitForAnimations(QObject* owner) {
    const auto animations = owner->findChildren<QAbstractAnimation*>();
    for (QAbstractAnimation* a : animations)
        QTRY_COMPARE_WITH_TIMEOUT(a->state(), QAbstractAnimation::Stopped, 5000);
}

} // namespace brimbell::test
