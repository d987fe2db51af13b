// SPDX-License-Identifier: MIT
#pragma once

// The real main view with its group lists and today drawer over the lists'
// harness, and a group holding alarms of every kind: for the lists' tests
// and their pictures.

#include "tests/lists/lists_harness.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/editing/views/tab_view.h"
#include "ui/shell/main_view.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <memory>

namespace lists {

// Builds an alarm in its stored form, with the content as a nested object. The category is fixed
// to "0", the key under which fillToday saves the rows.
inline QJsonObject row(const QString& id, int on, int order, const QJsonObject& content) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), on},
                       {QStringLiteral("display_order"), order},
                       {QStringLiteral("content"), content}};
}

// Ids rise from 1 to 9 while display_order falls from 9 to 1, so sorting by the one is the reverse
// of sorting by the other. Row 7 is switched off, and row 9 has a name but no type, to show how a
// broken alarm is handled. The countdown's last alarm lies 125000 ms, or 2 minutes 5 seconds,
// before nowMs, so callers should pass the harness clock's time to get the same picture on each
// run.
inline QJsonArray everyKind(qint64 nowMs) {
    return QJsonArray{
        row(QStringLiteral("1"), 1, 9,
            json(QStringLiteral(R"({"type":"day","name":"早起跑步","time":["06:30"],"once":true})"))),
        row(QStringLiteral("2"), 1, 8,
            json(QStringLiteral(
                R"({"type":"week","name":"周会","freq":[1,3,5],"time":["09:30","14:00"],"systemAction":"none"})"))),
        row(QStringLiteral("3"), 1, 7,
            json(QStringLiteral(
                R"({"type":"month","name":"还信用卡","freq":[1,15],"cc":true,"time":["20:00"]})"))),
        row(QStringLiteral("4"), 1, 6,
            json(QStringLiteral(
                R"({"type":"year","name":"生日","freqMonth":[1,6],"freqDate":[1,15],"time":["08:00"],"exec":"notify-send hi"})"))),
        row(QStringLiteral("5"), 1, 5,
            json(QStringLiteral(
                R"({"type":"halfOrOne","name":"报时","freq":[true,true],"systemAction":"shutdown"})"))),
        row(QStringLiteral("6"), 1, 4,
            QJsonObject{{QStringLiteral("type"), QStringLiteral("countDown")},
                        {QStringLiteral("name"), QStringLiteral("泡茶")},
                        {QStringLiteral("time"), 15},
                        {QStringLiteral("repeat"), true},
                        {QStringLiteral("lastAlarmTimestamp"), double(nowMs - 125000)}}),
        row(QStringLiteral("7"), 0, 3,
            json(QStringLiteral(
                R"({"type":"month","name":"月末结账，名字很长很长很长很长很长很长很长","freq":[],"isLastDay":true,"time":["18:00"],"systemAction":"restart"})"))),
        row(QStringLiteral("8"), 1, 2,
            json(QStringLiteral(
                R"({"type":"week","name":"每天都响","freq":[1,2,3,4,5,6,0],"time":["07:00"]})"))),
        row(QStringLiteral("9"), 1, 1, QJsonObject{{QStringLiteral("name"), QStringLiteral("坏")}}),
    };
}

// The harness is declared before the view and so outlives it: on destruction the view goes first,
// while the layer, cache and scheduler its parts use still exist. The callbacks made in build hold
// a pointer to this object, so it has to stay in place.
struct App {
    lists::Harness h;
    std::unique_ptr<brimbell::MainView> view;
    // Plain pointers in the order in which the view asked for its lists. They do not own the
    // lists, which are created with a parent widget.
    QList<brimbell::TabView*> lists;
    brimbell::TodayDrawer* today = nullptr;
    App() : h(at(QStringLiteral("2024-05-06 10:00:00"))) {
        // Answers each read_setting with success and an empty text, whatever the name. Registered
        // in the constructor, so it is in place before build creates the view.
        h.bridge.registerCommand(QStringLiteral("read_setting"),
                                 {{QStringLiteral("name"), brimbell::ArgType::Text}},
                                 [](const brimbell::HostCall&, brimbell::HostReply reply) {
                                     reply(brimbell::HostResult::ok(QString()));
                                 });
    }
    // Meant to be called once per App, since the lists are only ever added to and an existing
    // drawer is kept.
    void build(QSize size) {
        brimbell::MainViewParts parts;
        parts.groupList = [this](const QString& category, QWidget* parent) {
            auto* list = new brimbell::TabView(h.layer, h.requester, h.cache, h.scheduler, category, parent);
            lists.append(list);
            return list;
        };
        parts.showToday = [this](QWidget* window) {
            // The drawer is created at the first request and reused afterwards, so it stays null
            // in tests that never open it.
            if (!today) {
                today = new brimbell::TodayDrawer(window, h.layer, h.requester, h.cache, h.scheduler);
                // With no animation the drawer does not have to be waited for before a check or a
                // picture.
                today->setAnimationDuration(0);
            }
            today->showDrawer();
        };
        view = std::make_unique<brimbell::MainView>(h.layer, parts);
        view->resize(size);
        view->show();
        // Handles the pending show and layout events, so callers find the view laid out when build
        // returns.
        QCoreApplication::processEvents();
    }
};

// What the today drawer shows on 2024-05-06: the group of every kind, two
// calendar reminders of the day and a delayed alarm.
inline void fillToday(App& app) {
    // Uses the harness clock, which starts at 10:00 on that day, not the time of the machine.
    app.h.cache.saveData(everyKind(app.h.clock.nowMs()), QStringLiteral("0"));
    // The two reminders are sub-alarms of a single calendar row. The second has two times, so the
    // row holds three times in all.
    app.h.cache.saveData(QJsonArray{json(QStringLiteral(
                             R"({"id":"c1","category":"100","on_state":1,"content":{"type":"calendar",
            "date":"2024-05-06","subAlarms":[{"name":"看牙","times":["09:00"]},{"name":"取快递","times":["15:00","17:30"]}]}})"))},
                         QStringLiteral("100"));
    // Handed to the scheduler instead of being saved in the cache. It has the id of the first row
    // but its own name, and its time of 09:50 lies ten minutes before the clock's start.
    app.h.scheduler.delayMind(
        json(QStringLiteral(
            R"({"id":"1","category":"0","on_state":1,"content":{"type":"day","name":"午睡","time":["09:50"]}})")),
        QString());
}

} // namespace lists
