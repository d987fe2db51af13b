// SPDX-License-Identifier: MIT
#pragma once

// One main window's UI layer over a temporary local storage and a hand-driven
// clock, with the alarm engine the lists work with: the cache, a scheduler
// whose runner records the popups it was asked for, and a requester that
// answers when the test says so.

#include "host/host_bridge.h"
#include "tests/support/fake_requester.h"
#include "tests/support/json_text.h"
#include "tests/support/local_time.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_popup_opener.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_runner.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/script_approvals.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace lists {

using brimbell::test::FakeRequester;

class RecordingOpener final : public brimbell::AlarmPopupOpener {
public:
    Result showAlarmWindow(const QJsonObject& record) override {
        shown.append(record);
        return Result{QStringLiteral("popup%1").arg(shown.size()), {}};
    }
    QList<QJsonObject> shown;
};

using brimbell::test::compact;
using brimbell::test::json;
using brimbell::test::jsonList;

// Points the per-user folders at a temporary folder for the whole run, so
// nothing a test makes lands in the real user's folders.
inline void isolateUserFolders() {
    static QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toUtf8());
}

using brimbell::test::at; // local time: the lists' tests run in Asia/Shanghai

struct Harness {
    explicit Harness(qint64 startMs = at(QStringLiteral("2024-05-06 10:00")))
        : clock(startMs), storage(dir.path()), layer(bridge, storage, clock, brimbell::StartParams{}),
          approvals(storage), runner(clock, layer.host(), approvals), cache(storage, layer.bus()),
          scheduler(clock, cache, layer.bus(), requester, layer.settings(), runner) {
        runner.setPopupOpener(&popups);
        cache.init();
        // Every event of the bus the lists send, in order.
        for (const QString& name :
             {brimbell::Event_updateAlarmList, brimbell::Event_updateLocalDataByOnChanged}) {
            layer.bus().on(name, [this, name](const QJsonValue& payload) { events.append({name, payload}); });
        }
    }

    QList<QJsonValue> eventsNamed(const QString& name) const {
        QList<QJsonValue> out;
        for (const auto& e : events)
            if (e.first == name)
                out.append(e.second);
        return out;
    }

    QTemporaryDir dir;
    brimbell::ManualClock clock;
    brimbell::LocalStorage storage;
    brimbell::HostBridge bridge;
    brimbell::UiLayer layer;
    FakeRequester requester;
    brimbell::ScriptApprovals approvals;
    brimbell::AlarmRunner runner;
    RecordingOpener popups;
    brimbell::LocalAlarmCache cache;
    brimbell::AlarmScheduler scheduler;
    QList<QPair<QString, QJsonValue>> events;
};

} // namespace lists
