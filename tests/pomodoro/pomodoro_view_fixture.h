// SPDX-License-Identifier: MIT
// The main window's pomodoro page and the pomodoro popup over fakes: the
// views' tests and their pictures share them.
#pragma once

#include "host/host_bridge.h"
#include "tests/pomodoro/pomodoro_fakes.h"
#include "tests/support/picture_checks.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/start_params.h"
#include "ui/core/ui_layer.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drag_area.h"
#include "ui/kit/drawer.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"
#include "ui/pomodoro/pomodoro_mgr.h"
#include "ui/pomodoro/views/pomodoro_fx_layer.h"
#include "ui/pomodoro/views/pomodoro_page.h"
#include "ui/pomodoro/views/pomodoro_popup_view.h"
#include "ui/pomodoro/views/tomato_counter.h"
#include "ui/pomodoro/views/tomato_picture.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace pomodoro_views {

using namespace brimbell;

// Finds the animations anywhere below the owner and waits up to 5 seconds for each in turn. The
// list is taken once, so an animation created later is not waited for, and one that loops forever
// would time out.
inline void waitForAnimations(QObject* owner) {
    const auto animations = owner->findChildren<QAbstractAnimation*>();
    for (QAbstractAnimation* a : animations)
        QTRY_COMPARE_WITH_TIMEOUT(a->state(), QAbstractAnimation::Stopped, 5000);
}

// The main window's pomodoro page in a stack beside another view.
struct PageFixture {
    QTemporaryDir dir;
    HostBridge bridge;
    // Time moves only when a test advances it, which makes phases and frames repeatable.
    ManualClock clock{1'700'000'000'000};
    std::unique_ptr<LocalStorage> storage;
    std::unique_ptr<UiLayer> layer;
    SoundCatalogue sounds;
    FakeRecordStore records;
    FakePopups popups;
    std::unique_ptr<PomodoroMgr> mgr;
    std::unique_ptr<QStackedWidget> stack;
    // The stack owns this page and the other view, so both pointers dangle once it is reset.
    PomodoroPage* page = nullptr;
    QWidget* other = nullptr;

    explicit PageFixture(const QString& cached = QStringLiteral(R"({"alarmId":"rec-1"})")) {
        storage = std::make_unique<LocalStorage>(dir.path());
        // Stored before the manager is created, so the cached state is there whenever the manager
        // reads it.
        storage->set(QStringLiteral("null_pomodoroData"), cached);
        layer = std::make_unique<UiLayer>(bridge, *storage, clock, StartParams{});
        sounds.init();
        mgr = std::make_unique<PomodoroMgr>(clock, *storage, layer->bus(), layer->host(), records, popups);
        stack = std::make_unique<QStackedWidget>();
        other = new QWidget;
        page = new PomodoroPage(*layer, *mgr, sounds);
        stack->addWidget(other);
        stack->addWidget(page);
        stack->setCurrentWidget(page);
        stack->resize(560, 520);
    }
    ~PageFixture() {
        // The order matters: the stack takes down the page, which was given the layer and the
        // manager; then the manager goes, which was given the layer's bus and host; the layer goes
        // last.
        stack.reset();
        mgr.reset();
        layer.reset();
    }
    // Gives false if the window is not exposed in time, so callers wrap it in QVERIFY.
    bool show() {
        stack->show();
        return QTest::qWaitForWindowExposed(stack.get());
    }
    // A frame of the page, shown whole: nothing outside the window, no text
    // cut, not blank (the pictures of it: brimbell-pictures).
    void grab(const QString& name) const {
        // The picture is kept before the check, so a failing page leaves one to look at. Comparing
        // with an empty list makes the failure message name the faults.
        brimbell::test::keepPicture(brimbell::test::pictureOf(stack.get()),
                                    QStringLiteral("pomodoro-") + name);
        QCOMPARE(brimbell::test::pictureFaults(stack.get()), QStringList());
    }
    bool anyRingActive() const {
        const auto rings = sounds.getData();
        return std::any_of(rings.begin(), rings.end(), [](Ring* r) { return r->isActive(); });
    }
};

// One popup window's layer with its start parameters.
struct PopupFixture {
    QTemporaryDir dir;
    HostBridge bridge;
    ManualClock clock{1'700'000'000'000};
    std::unique_ptr<LocalStorage> storage;
    std::unique_ptr<UiLayer> layer;
    std::unique_ptr<SoundCatalogue> sounds;
    std::unique_ptr<PomodoroPopupView> view;
    // The requests the popup sent, as pairs of event name and value, in order of arrival.
    QList<QPair<QString, QJsonValue>> sent;

    explicit PopupFixture(const QString& query) {
        storage = std::make_unique<LocalStorage>(dir.path());
        // The query is already percent-encoded, so the address is read with fromEncoded(), and the
        // file name in front turns it into a complete relative URL.
        layer = std::make_unique<UiLayer>(
            bridge, *storage, clock,
            StartParams::fromUrl(QUrl::fromEncoded((QStringLiteral("index.html") + query).toUtf8())));
        sounds = std::make_unique<SoundCatalogue>();
        // Listening starts before the view exists, so nothing it sends while being built is
        // missed.
        for (const QString& event :
             {QStringLiteral("pomodoro-close-request"), QStringLiteral("pomodoro-start-break")})
            bridge.listen(event, [this, event](const QJsonValue& v) { sent.append({event, v}); });
        view = std::make_unique<PomodoroPopupView>(*layer, *sounds);
        view->resize(300, 180);
    }
    ~PopupFixture() {
        // The view goes first, since it was given both the sounds and the layer.
        view.reset();
        sounds.reset();
        layer.reset();
    }
    bool anyRingActive() const {
        const auto rings = sounds->getData();
        return std::any_of(rings.begin(), rings.end(), [](Ring* r) { return r->isActive(); });
    }
};

// The JSON is percent-encoded, so an "&" or "=" inside it can't split the query. The popup id is
// inserted as it stands and must hold no such characters.
inline QString popupQuery(const QJsonObject& data, const QString& popupId = QStringLiteral("pid1")) {
    return QStringLiteral("?type=showPomodoro&popup_id=") + popupId + QStringLiteral("&data=") +
           percentEncodeComponent(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
}

inline QJsonObject focusData(const QJsonValue& ring = QJsonValue::Undefined) {
    QJsonObject data{{QStringLiteral("kind"), QStringLiteral("focus")},
                     {QStringLiteral("focusLabel"), QStringLiteral("25分钟")},
                     {QStringLiteral("breakLabel"), QStringLiteral("5分钟")},
                     {QStringLiteral("goodCount"), 3},
                     {QStringLiteral("badCount"), 1}};
    // Left undefined, the ring adds no "ringId" key at all; a JSON null is different and is stored
    // as null.
    if (!ring.isUndefined())
        data.insert(QStringLiteral("ringId"), ring);
    return data;
}

} // namespace pomodoro_views
