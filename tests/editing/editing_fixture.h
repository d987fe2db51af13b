// SPDX-License-Identifier: MIT
#pragma once

#include "host/host_bridge.h"
#include "tests/support/fake_requester.h"
#include "ui/alarms/script_approvals.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/core/clock.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/views/add_drawer.h"
#include "ui/editing/views/editor_context.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/toast.h"
#include "ui/kit/toaster.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

// One main window's editing context over a fake service: a real UI layer on
// a manual clock (today is Saturday 2024-02-10, lunar new year's day), a
// window with its toasts, the sounds and the script consent store.
struct EditingEnv {
    static qint64 startMs() { return QDateTime(QDate(2024, 2, 10), QTime(10, 0)).toMSecsSinceEpoch(); }

    QTemporaryDir dir;
    std::unique_ptr<brimbell::LocalStorage> storage;
    brimbell::HostBridge bridge;
    brimbell::ManualClock clock{startMs()};
    std::unique_ptr<brimbell::UiLayer> layer;
    brimbell::test::FakeRequester requester;
    brimbell::SoundCatalogue sounds;
    std::unique_ptr<brimbell::ScriptApprovals> approvals;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<brimbell::Toaster> toaster;
    std::unique_ptr<brimbell::EditorContext> context;
    bool windowActive = false;

    EditingEnv(QSize windowSize = QSize(760, 460)) {
        storage = std::make_unique<brimbell::LocalStorage>(dir.path());
        layer = std::make_unique<brimbell::UiLayer>(bridge, *storage, clock, brimbell::StartParams{});
        sounds.init();
        approvals = std::make_unique<brimbell::ScriptApprovals>(*storage);
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("testWindow"));
        window->resize(windowSize);
        window->show();
        // Focus changes (and so the time entry's validation on leaving the
        // box) need an active window.
        window->activateWindow();
        windowActive = QTest::qWaitForWindowActive(window.get());
        toaster = std::make_unique<brimbell::Toaster>(window.get(), clock);
        toaster->setFadeMs(0);
        context = std::make_unique<brimbell::EditorContext>(
            brimbell::EditorContext{*layer, requester, sounds, *approvals, *toaster});
    }
    ~EditingEnv() {
        toaster.reset();
        window.reset();
    }

    brimbell::MessageCatalogue& catalogue() { return layer->catalogue(); }

    // A drawer of group category on the window, without animations.
    std::unique_ptr<brimbell::AddDrawer> drawer(const QString& category = QStringLiteral("0")) {
        auto d = std::make_unique<brimbell::AddDrawer>(window.get(), *context, category);
        d->setAnimationDuration(0);
        return d;
    }

    // The texts of the toasts on show.
    QStringList toastTexts() const {
        QStringList out;
        for (brimbell::Toast* t : toaster->toasts())
            out.append(t->text());
        return out;
    }

    // The content object of request i.
    QJsonObject sentContent(int i) const {
        const QString text =
            requester.calls.at(i).body.toObject().value(QStringLiteral("content")).toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }
    QJsonObject sentBody(int i) const { return requester.calls.at(i).body.toObject(); }

    static QJsonObject record(const QJsonObject& content, const QJsonValue& id = QStringLiteral("r1")) {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("category"), QStringLiteral("0")},
                {QStringLiteral("on_state"), 0},
                {QStringLiteral("content"), content}};
    }
    static QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
};

// A click on the drawer's tab, and in the middle of a widget, as a user's.
inline void clickTab(brimbell::AddDrawer& d, int index) {
    QTabBar* bar = d.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

inline void click(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
