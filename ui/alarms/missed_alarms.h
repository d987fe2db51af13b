// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/records_client.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace brimbell {

class AlarmScheduler;
class Clock;
class EventBus;
class LocalAlarmCache;
class LocalStorage;
class MessageCatalogue;
class Requester;

// One alarm that would have rung while nothing tested its minute.
struct MissedRing {
    QString category;
    QJsonObject record; // as cached (a calendar sub-alarm as its ring alarm)
    QString name;
    qint64 at = 0; // the moment it would have rung, ms since 1970
    // A one-time alarm's last time of that day: it goes off as if it had rung.
    bool switchesOff = false;
};

// What the scheduler did not see: the minutes between two passes that lie
// more than 90 s apart (a suspend, a start after the program or the computer
// was off, the clock set forward). The gap is walked minute by minute with
// the scheduler's own tests over the cached records; what would have rung
// is shown once, in a popup and in today's drawer, and is never rung late:
// no command line, no shutdown, no restart. A one-time alarm whose last time
// of the day was missed is switched off as if it had rung.
//
// The moment of the last pass is kept in local storage ("lastPassAt",
// decimal ms), so a start finds the gap since the program last ran. It is
// written at the first pass, at the pass of a minute that has something to
// ring, after a gap was found, when the alarm lists change, before a sleep
// and at quit: between those, a walk from the older moment finds no more
// than one from the newer, and a durable write each quiet minute would cost
// the disk and the idle program a wake-up a minute.
class MissedAlarms : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 gapMs = 90 * 1000;
    static constexpr int maxWalkDays = 7;
    static constexpr int maxLines = 20;
    static QString lastPassKey() { return QStringLiteral("lastPassAt"); }

    struct Walk {
        QList<MissedRing> rings; // newest first
        bool capped = false;     // the gap was longer than the walk
        qint64 from = 0;         // first and last minute walked (ms), 0 when none
        qint64 to = 0;
    };

    MissedAlarms(Clock& clock, LocalStorage& storage, LocalAlarmCache& cache, AlarmScheduler& scheduler,
                 EventBus& bus, Requester& requester, QObject* parent = nullptr);
    ~MissedAlarms() override;

    // The popup: open one with the list's data (answering its popup id) and
    // destroy one. Filled by the composition root; without them only the
    // drawer shows the list.
    using OpenPopup = std::function<QString(const QJsonObject& data)>;
    using ClosePopup = std::function<void(const QString& popupId)>;
    void setPopup(OpenPopup open, ClosePopup close);

    // The scheduler's minute pass at `now`: finds and reports a gap since the
    // last pass, then remembers this one.
    void onPass(const QDateTime& now);
    // Writes the last pass moment now (before a sleep, at quit).
    void saveNow();
    // The popup went away: the list is done with.
    void popupClosed(const QString& popupId);

    // Every minute strictly after lastPassMs's minute and strictly before
    // nowMs's minute, at most the last maxWalkDays days of them.
    Walk walk(qint64 lastPassMs, qint64 nowMs) const;

    // What is listed until the popup is closed, newest first.
    const QList<MissedRing>& current() const { return current_; }
    bool currentCapped() const { return capped_; }
    QString popupId() const { return popupId_; }
    std::optional<qint64> lastPass() const { return lastPass_; }

    // The popup's start data: {"items":[{"name","at"}...] (at most maxLines),
    // "total", "capped"}.
    static QJsonObject popupData(const QList<MissedRing>& rings, bool capped);
    // "今天 07:00", "昨天 22:30", "12月19日 07:00" in the catalogue's language.
    static QString dayAndTime(const QDateTime& now, qint64 at, const MessageCatalogue& catalogue);

Q_SIGNALS:
    void changed();

private:
    void report(const Walk& found);
    void switchOff(const MissedRing& ring);
    void store(qint64 ms);
    struct Minutes;
    void walkRecord(const QString& category, const QJsonObject& record, const Minutes& minutes,
                    QList<MissedRing>& found) const;

    Clock& clock_;
    LocalStorage& storage_;
    LocalAlarmCache& cache_;
    AlarmScheduler& scheduler_;
    EventBus& bus_;
    RecordsClient records_;
    OpenPopup openPopup_;
    ClosePopup closePopup_;
    std::optional<qint64> lastPass_;
    qint64 lastStoredMinute_ = -1;
    // The stored moment must move at the next pass (nothing stored yet this
    // run, a gap found, the lists changed, the clock set back).
    bool storeDue_ = true;
    bool loaded_ = false;
    QList<MissedRing> current_;
    bool capped_ = false;
    QString popupId_;
};

} // namespace brimbell
