// SPDX-License-Identifier: MIT
#pragma once

// The missed alarms' popup and today's drawer with its missed section, over
// the lists' harness: for their tests and their pictures.

#include "tests/lists/lists_harness.h"
#include "ui/alarms/missed_alarms.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/missed_popup_view.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/start_params.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <ui/core/ui_layer.h> // angle brackets: AUTOUIC takes a quoted ".../ui_*.h" for a form

namespace lists {

using namespace brimbell;

// 25 alarms of the last three days, newest first, as the walk gives them.
inline QList<MissedRing> someRings() {
    QList<MissedRing> rings;
    const QStringList moments{QStringLiteral("2024-12-21 07:00"), QStringLiteral("2024-12-20 22:30"),
                              QStringLiteral("2024-12-19 07:00")};
    const QStringList names{QStringLiteral("起床"), QStringLiteral("吃药 & 休息"),
                            QStringLiteral("一个很长很长很长很长很长很长很长的闹钟名字")};
    for (int i = 0; i < 25; ++i) {
        MissedRing r;
        r.name = i < 3 ? names.at(i) : QStringLiteral("闹钟 %1").arg(i);
        r.at = at(moments.at(std::min(i, 2))) - qint64(std::max(0, i - 2)) * 60000;
        rings.append(r);
    }
    return rings;
}

struct MissedPopup {
    QTemporaryDir dir;
    HostBridge bridge;
    ManualClock clock{at(QStringLiteral("2024-12-21 09:00"))};
    std::unique_ptr<LocalStorage> storage;
    std::unique_ptr<UiLayer> layer;
    SoundCatalogue sounds;
    std::unique_ptr<MissedPopupView> view;

    explicit MissedPopup(const QJsonObject& data) {
        storage = std::make_unique<LocalStorage>(dir.path());
        const QString query =
            QStringLiteral("index.html?type=showMissed&popup_id=m1&data=") +
            percentEncodeComponent(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
        layer = std::make_unique<UiLayer>(bridge, *storage, clock,
                                          StartParams::fromUrl(QUrl::fromEncoded(query.toUtf8())));
        view = std::make_unique<MissedPopupView>(*layer, sounds);
        view->resize(300, 180);
    }
    ~MissedPopup() {
        view.reset();
        layer.reset();
    }
};

// Today's drawer on 2024-05-06 08:00:30 with two alarms missed since the
// last pass the day before (the drawer not shown yet).
struct MissedDrawerScene {
    Harness h{at(QStringLiteral("2024-05-06 08:00:30"))};
    MissedAlarms missed{h.clock, h.storage, h.cache, h.scheduler, h.layer.bus(), h.requester};
    QWidget window;
    TodayDrawer* drawer = nullptr;

    MissedDrawerScene() {
        h.cache.saveData(jsonList(QStringLiteral(R"([
        {"id":"1","category":"0","on_state":1,"content":{"type":"day","name":"起床","time":["07:00"]}},
        {"id":"2","category":"0","on_state":1,"content":{"type":"day","name":"午饭","time":["12:00"]}}])")),
                         QStringLiteral("0"));
        missed.setPopup([](const QJsonObject&) { return QStringLiteral("m1"); }, [](const QString&) {});
        h.storage.set(MissedAlarms::lastPassKey(), QString::number(at(QStringLiteral("2024-05-05 11:00"))));
        missed.onPass(h.clock.now());
        window.resize(560, 420);
        window.show();
        drawer = new TodayDrawer(&window, h.layer, h.requester, h.cache, h.scheduler);
        drawer->setAnimationDuration(0);
        drawer->setMissedAlarms(&missed);
    }
};

} // namespace lists
