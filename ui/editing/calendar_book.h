// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/records_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace brimbell {

class LocalAlarmCache;
class RecordListModel;
class Requester;
class UiLayer;

// The calendar days of the signed-in account (category "100"), as the page
// and its day drawer use them: the list model of the category (the cache at
// once, reloads that write it through, older answers dropped, the reload
// event followed) and the three changes a day's reminders see: a sub-alarm
// saved (a new record, switched on, for a date's first one; an update of its
// content after) and a sub-alarm deleted (the whole record with the last
// one). A failed request changes nothing here; the service client has told
// the user.
class CalendarBook : public QObject {
    Q_OBJECT
public:
    // ok, and on success the date's record as the service now holds it
    // (none once it went), so the next change builds on it even before a
    // reload shows it.
    using Saved = std::function<void(bool ok, const std::optional<QJsonObject>& record)>;

    CalendarBook(Requester& requester, LocalAlarmCache& cache, QObject* parent = nullptr);
    ~CalendarBook() override;

    static QString category() { return QStringLiteral("100"); }

    // The records on show (the cache, then the last successful query, in the
    // service's order).
    QJsonArray records() const;
    RecordListModel& model() const { return *model_; }

    void reload();
    // Reloads whenever the layer's bus asks the calendar (or every list) to.
    void followUpdateEvents(UiLayer& layer);

    // Saves sub on date: in place of the sub-alarm at position (or appended)
    // in record's content when the date has a record, else as a new record
    // switched on. The record's on_state is never sent on an update.
    void saveSubAlarm(const std::optional<QJsonObject>& record, const QString& date,
                      std::optional<int> position, const QJsonObject& sub, Saved done = {});
    // Removes the sub-alarm at position from record; the record goes with
    // its last sub-alarm.
    void deleteSubAlarm(const QJsonObject& record, int position, Saved done = {});

Q_SIGNALS:
    // A reload is on show and in the cache.
    void reloaded();

private:
    RecordsClient client_;
    RecordListModel* model_;
};

} // namespace brimbell
