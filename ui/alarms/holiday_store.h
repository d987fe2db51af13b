// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/holiday_table.h"
#include "ui/service/holidays_client.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

namespace brimbell {

class Clock;
class EventBus;
class LocalStorage;
class Requester;

// The program's one holiday table: the compiled-in years, over them what
// the Alarm service answered (a year's answer replaces that year whole).
// What the service answered is kept in local storage ("holidayTable"), so
// a start without the service knows it too. The table object stays the
// same for the store's life; readers keep a pointer to it.
class HolidayStore : public QObject {
    Q_OBJECT
public:
    static QString storageKey() { return QStringLiteral("holidayTable"); }
    static QString region() { return QStringLiteral("cn"); }

    HolidayStore(LocalStorage& storage, Requester& requester, Clock& clock, QObject* parent = nullptr);

    const HolidayTable& table() const { return table_; }

    // Puts the cached answers over the built-in table. A cached year that
    // does not read is left out (and logged); the rest still count.
    void load();
    // Asks the service for the current and the next year.
    void refresh();
    // Asks again after every sign-in.
    void followAccount(EventBus& bus);

    // Takes one answer of the service for year; false (nothing changes)
    // when it is not that year's table of our region.
    bool take(int year, const QJsonObject& answer);

Q_SIGNALS:
    // The table changed (a service answer was taken).
    void changed();

private:
    void save() const;

    LocalStorage& storage_;
    HolidaysClient client_;
    Clock& clock_;
    HolidayTable table_;
    QSet<int> served_; // the years the service answered, as they are cached
};

} // namespace brimbell
