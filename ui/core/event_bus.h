// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>

namespace brimbell {

// In-process event names of one UI layer.
inline const QString Event_showLoginPanel = QStringLiteral("on-show-login-panel");
inline const QString Event_updateLocalDataByOnChanged = QStringLiteral("on-update-local-data-by-on-change");
inline const QString Event_updateAlarmList = QStringLiteral("on-update-alarm-list");
inline const QString Event_updateLocalDataByCountDown = QStringLiteral("on-update-local-data-by-countdown");
inline const QString Event_updateAccount = QStringLiteral("on-update-account");
inline const QString Event_pomodoroStateChanged = QStringLiteral("on-pomodoro-state-changed");
inline const QString Event_pomodoroTick = QStringLiteral("on-pomodoro-tick");
inline const QString Event_pomodoroCountGained = QStringLiteral("on-pomodoro-count-gained");
inline const QString Event_alarmStartDelay = QStringLiteral("alarm-start-delay");

// One bus per UI layer. Handlers are identified by the id on() returns; the
// same function added twice is two handlers and is called twice. An absent
// payload is QJsonValue::Undefined.
class EventBus {
public:
    using Handler = std::function<void(const QJsonValue& payload)>;

    int on(const QString& name, Handler handler);
    // Removes that handler; nothing happens when it is not there.
    void off(const QString& name, int handlerId);
    // Empties the name's list.
    void off(const QString& name);
    // Calls the handlers in the order they were added, before returning. The
    // list is copied when emit starts: handlers added or removed meanwhile
    // take effect from the next emit (a handler removed during the emit is
    // still called by it).
    void emit(const QString& name, const QJsonValue& payload = QJsonValue(QJsonValue::Undefined));
    int handlerCount(const QString& name) const;

private:
    struct Entry {
        int id;
        Handler fn;
    };
    QHash<QString, QList<Entry>> handlers_;
    int nextId_ = 1;
};

} // namespace brimbell
