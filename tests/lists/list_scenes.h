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

using namespace Qt::Literals::StringLiterals;

inline QJsonObject row(const QString& id, int on, int order, const QJsonObject& content) {
    return QJsonObject{{u"id"_s, id},
                       {u"category"_s, u"0"_s},
                       {u"on_state"_s, on},
                       {u"display_order"_s, order},
                       {u"content"_s, content}};
}

inline QJsonArray everyKind(qint64 nowMs) {
    return QJsonArray{
        row(u"1"_s, 1, 9, json(uR"({"type":"day","name":"早起跑步","time":["06:30"],"once":true})"_s)),
        row(u"2"_s, 1, 8,
            json(
                uR"({"type":"week","name":"周会","freq":[1,3,5],"time":["09:30","14:00"],"systemAction":"none"})"_s)),
        row(u"3"_s, 1, 7,
            json(uR"({"type":"month","name":"还信用卡","freq":[1,15],"cc":true,"time":["20:00"]})"_s)),
        row(u"4"_s, 1, 6,
            json(
                uR"({"type":"year","name":"生日","freqMonth":[1,6],"freqDate":[1,15],"time":["08:00"],"exec":"notify-send hi"})"_s)),
        row(u"5"_s, 1, 5,
            json(uR"({"type":"halfOrOne","name":"报时","freq":[true,true],"systemAction":"shutdown"})"_s)),
        row(u"6"_s, 1, 4,
            QJsonObject{{u"type"_s, u"countDown"_s},
                        {u"name"_s, u"泡茶"_s},
                        {u"time"_s, 15},
                        {u"repeat"_s, true},
                        {u"lastAlarmTimestamp"_s, double(nowMs - 125000)}}),
        row(u"7"_s, 0, 3,
            json(
                uR"({"type":"month","name":"月末结账，名字很长很长很长很长很长很长很长","freq":[],"isLastDay":true,"time":["18:00"],"systemAction":"restart"})"_s)),
        row(u"8"_s, 1, 2,
            json(uR"({"type":"week","name":"每天都响","freq":[1,2,3,4,5,6,0],"time":["07:00"]})"_s)),
        row(u"9"_s, 1, 1, QJsonObject{{u"name"_s, u"坏"_s}}),
    };
}

struct App {
    lists::Harness h;
    std::unique_ptr<brimbell::MainView> view;
    QList<brimbell::TabView*> lists;
    brimbell::TodayDrawer* today = nullptr;
    App() : h(at(u"2024-05-06 10:00:00"_s)) {
        h.bridge.registerCommand(u"read_setting"_s, {{u"name"_s, brimbell::ArgType::Text}},
                                 [](const brimbell::HostCall&, brimbell::HostReply reply) {
                                     reply(brimbell::HostResult::ok(QString()));
                                 });
    }
    void build(QSize size) {
        brimbell::MainViewParts parts;
        parts.groupList = [this](const QString& category, QWidget* parent) {
            auto* list = new brimbell::TabView(h.layer, h.requester, h.cache, h.scheduler, category, parent);
            lists.append(list);
            return list;
        };
        parts.showToday = [this](QWidget* window) {
            if (!today) {
                today = new brimbell::TodayDrawer(window, h.layer, h.requester, h.cache, h.scheduler);
                today->setAnimationDuration(0);
            }
            today->showDrawer();
        };
        view = std::make_unique<brimbell::MainView>(h.layer, parts);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
    }
};

// What the today drawer shows on 2024-05-06: the group of every kind, two
// calendar reminders of the day and a delayed alarm.
inline void fillToday(App& app) {
    app.h.cache.saveData(everyKind(app.h.clock.nowMs()), u"0"_s);
    app.h.cache.saveData(
        QJsonArray{json(uR"({"id":"c1","category":"100","on_state":1,"content":{"type":"calendar",
            "date":"2024-05-06","subAlarms":[{"name":"看牙","times":["09:00"]},{"name":"取快递","times":["15:00","17:30"]}]}})"_s)},
        u"100"_s);
    app.h.scheduler.delayMind(
        json(
            uR"({"id":"1","category":"0","on_state":1,"content":{"type":"day","name":"午睡","time":["09:50"]}})"_s),
        QString());
}

} // namespace lists
