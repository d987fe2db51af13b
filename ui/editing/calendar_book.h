// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace brimbell {

class LocalAlarmCache;
class Requester;

// The calendar days of the signed-in account (category "100"), as the page
// and its day drawer use them: the cached records, a reload from the
// service that writes the cache (an older answer never replaces a newer
// one), and the three changes a day's reminders see: a sub-alarm saved
// (a new record for a date's first one, an update of its content after),
// and a sub-alarm deleted (the whole record with the last one). A failed
// request changes nothing here; the service client has told the user.
class CalendarBook : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool ok)>;
    // ok, and on success the date's record as the service now holds it
    // (none once it went, or when the service named no id for a new one),
    // so the next change builds on it even before a reload shows it.
    using Saved = std::function<void(bool ok, const std::optional<QJsonObject>& record)>;

    CalendarBook(Requester& requester, LocalAlarmCache& cache, QObject* parent = nullptr);

    static QString category() { return QStringLiteral("100"); }

    // The cached records (the last successful query, as the service ordered it).
    QJsonArray records() const;

    // done (when given) learns whether the reload was stored.
    void reload(Done done = {});

    // Saves sub on date: in place of the sub-alarm at position (or appended)
    // in record's content when the date has a record, else as a new record
    // switched on. The record's on_state is never sent on an update.
    void saveSubAlarm(const std::optional<QJsonObject>& record, const QString& date,
                      std::optional<int> position, const QJsonObject& sub, Saved done = {});
    // Removes the sub-alarm at position from record; the record goes with
    // its last sub-alarm.
    void deleteSubAlarm(const QJsonObject& record, int position, Saved done = {});

Q_SIGNALS:
    // A reload was stored in the cache.
    void reloaded();

private:
    void send(const QString& path, const QJsonObject& body,
              std::function<void(bool ok, const QJsonObject& answer)> done);

    Requester& requester_;
    LocalAlarmCache& cache_;
    quint64 querySeq_ = 0;
    quint64 shownSeq_ = 0;
};

} // namespace brimbell
