// SPDX-License-Identifier: MIT
#include "ui/alarms/missed_alarms.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/ring_rules.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QTime>
#include <algorithm>

namespace brimbell {

namespace {

constexpr qint64 minuteMs = 60 * 1000;

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// The minutes of the day an entry of a time list can match, read as the
// minute pass reads it: "h:m", digits only, at most four of each.
std::optional<QTime> timeEntry(const QJsonValue& entry) {
    if (!entry.isString())
        return std::nullopt;
    const QStringList parts = entry.toString().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty() || part.size() > 4)
            return std::nullopt;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        values[i] = part.toInt();
    }
    const QTime t(values[0], values[1]);
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

// Whether a ring at `when` was the last time of its day, as the write-back
// after a ring decides it (with the time of that ring, not of now).
bool lastTimeOfDay(const QJsonObject& content, const QDateTime& when) {
    const QJsonValue times = content.value(QLatin1String("time"));
    if (!times.isArray())
        return true;
    const QString current = AlarmRecord::timeOfDay(when);
    for (const QJsonValue& t : times.toArray()) {
        if (t.isString() && t.toString() > current)
            return false;
    }
    return true;
}

bool hasOnce(const QString& kind) {
    return kind == AlarmKind::day || kind == AlarmKind::week || kind == AlarmKind::month ||
           kind == AlarmKind::year || kind == AlarmKind::halfOrOne;
}

QString stamp(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

MissedAlarms::MissedAlarms(Clock& clock, LocalStorage& storage, LocalAlarmCache& cache,
                           AlarmScheduler& scheduler, EventBus& bus, Requester& requester, QObject* parent)
    : QObject(parent), clock_(clock), storage_(storage), cache_(cache), scheduler_(scheduler), bus_(bus),
      records_(requester) {
    // The last moment the program was alive, for the next start.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { saveNow(); });
    // A record added or changed may ring in minutes already passed: a walk
    // from the older moment would list it.
    connect(&cache_, &LocalAlarmCache::changed, this, [this] {
        storeDue_ = true;
        if (loaded_)
            QMetaObject::invokeMethod(this, &MissedAlarms::saveNow, Qt::QueuedConnection);
    });
}

MissedAlarms::~MissedAlarms() = default;

void MissedAlarms::setPopup(OpenPopup open, ClosePopup close) {
    openPopup_ = std::move(open);
    closePopup_ = std::move(close);
}

void MissedAlarms::store(qint64 ms) {
    if (!storage_.set(lastPassKey(), QString::number(ms)))
        qWarning().noquote() << "[missed] cannot store" << lastPassKey();
}

void MissedAlarms::saveNow() {
    // Only once a pass has run: before it, the stored moment is still the
    // one the gap is measured from.
    if (!loaded_)
        return;
    const qint64 now = clock_.nowMs();
    store(now);
    storeDue_ = false;
    lastStoredMinute_ = floorDiv(now, minuteMs);
}

void MissedAlarms::onPass(const QDateTime& now) {
    if (!loaded_) {
        loaded_ = true;
        if (const auto text = storage_.get(lastPassKey())) {
            bool ok = false;
            const qint64 ms = text->trimmed().toLongLong(&ok);
            if (ok && ms > 0)
                lastPass_ = ms;
            else
                qWarning().noquote() << "[missed] ignoring unreadable" << lastPassKey() << *text;
        }
    }
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // A clock set back is no gap: those minutes were seen, or are seen again.
    if (lastPass_ && nowMs - *lastPass_ > gapMs) {
        report(walk(*lastPass_, nowMs));
        storeDue_ = true;
    }
    if (lastPass_ && nowMs < *lastPass_)
        storeDue_ = true;
    lastPass_ = nowMs;
    const qint64 minute = floorDiv(nowMs, minuteMs);
    if (minute == lastStoredMinute_)
        return;
    // This minute alone, as a later start would walk it.
    if (storeDue_ || !walk(minute * minuteMs - 1, (minute + 1) * minuteMs).rings.isEmpty()) {
        storeDue_ = false;
        lastStoredMinute_ = minute;
        store(nowMs);
    }
}

// The minutes of a walk, each converted to local time once: a week is
// 10,080 of them, and a thousand records look them up again and again.
struct MissedAlarms::Minutes {
    qint64 first = 0;
    QList<QDateTime> local;           // minute i is first + i minutes
    QList<qsizetype> halfHours;       // the minutes at hh:00 and hh:30
    QHash<qint64, qsizetype> byLocal; // local day and minute of the day -> i

    static qint64 key(const QDate& date, const QTime& time) {
        return date.toJulianDay() * 1440 + time.hour() * 60 + time.minute();
    }
    std::optional<qsizetype> find(const QDate& date, const QTime& time) const {
        const auto it = byLocal.constFind(key(date, time));
        return it == byLocal.cend() ? std::nullopt : std::optional<qsizetype>(it.value());
    }
    qint64 ms(qsizetype i) const { return first + qint64(i) * minuteMs; }
};

MissedAlarms::Walk MissedAlarms::walk(qint64 lastPassMs, qint64 nowMs) const {
    Walk w;
    const qint64 nowMinute = floorDiv(nowMs, minuteMs) * minuteMs;
    qint64 first = (floorDiv(lastPassMs, minuteMs) + 1) * minuteMs;
    const qint64 last = nowMinute - minuteMs; // the current minute is the pass's own
    const qint64 earliest = nowMinute - qint64(maxWalkDays) * 24 * 60 * minuteMs;
    if (first < earliest) {
        first = earliest;
        w.capped = true;
    }
    if (first > last)
        return w;
    w.from = first;
    w.to = last;

    Minutes minutes;
    minutes.first = first;
    const qsizetype count = qsizetype((last - first) / minuteMs) + 1;
    minutes.local.reserve(count);
    minutes.byLocal.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(minutes.ms(i));
        const QTime t = dt.time();
        minutes.local.append(dt);
        minutes.byLocal.insert(Minutes::key(dt.date(), t), i);
        if (t.minute() == 0 || t.minute() == 30)
            minutes.halfHours.append(i);
    }

    for (const QString& category : AlarmRecord::scheduledCategories()) {
        const auto snap = cache_.snapshot(category);
        if (!snap)
            continue;
        for (const QJsonObject& record : snap->records)
            walkRecord(category, record, minutes, w.rings);
    }
    // Newest first; one minute's alarms keep the order the pass rings them in.
    // Sorted by index: a long gap finds thousands (every half hour of a week).
    QList<std::pair<qint64, qsizetype>> order;
    order.reserve(w.rings.size());
    for (qsizetype i = 0; i < w.rings.size(); ++i)
        order.append({-w.rings.at(i).at, i});
    std::sort(order.begin(), order.end());
    QList<MissedRing> sorted;
    sorted.reserve(order.size());
    for (const auto& entry : std::as_const(order))
        sorted.append(std::move(w.rings[entry.second]));
    w.rings = std::move(sorted);
    return w;
}

// The minutes of the walk that can hold a ring of this record are those its
// kind allows (its times on each day, the half hours, its calendar date,
// every minute for a course rule); each is put to the same test the minute
// pass uses, so no kind rule is written twice.
void MissedAlarms::walkRecord(const QString& category, const QJsonObject& record, const Minutes& minutes,
                              QList<MissedRing>& found) const {
    if (!AlarmRecord::isOn(record) || !AlarmRecord::hasObjectContent(record))
        return;
    const QJsonObject content = AlarmRecord::content(record);
    const QString kind = AlarmRecord::kind(record);
    const bool once = hasOnce(kind) && isTrue(content.value(QLatin1String("once")));
    const QString name = AlarmRecord::name(record);
    // True when the record is done with (a one-time alarm went off).
    const auto add = [&](qsizetype i, const QJsonObject& ringing, const QString& ringName) {
        // The skipped ring was not wanted: nothing was missed.
        if (RingRules::isSkipped(content, minutes.local.at(i)))
            return false;
        MissedRing ring{category, ringing, ringName, minutes.ms(i), false};
        ring.switchesOff = once && lastTimeOfDay(content, minutes.local.at(i));
        found.append(std::move(ring));
        return once && found.constLast().switchesOff;
    };
    const auto rings = [&](qsizetype i) { return scheduler_.isAlarmRing(minutes.local.at(i), record); };
    const QDate firstDate = minutes.local.constFirst().date();
    const QDate lastDate = minutes.local.constLast().date();

    if (kind == AlarmKind::day || kind == AlarmKind::week || kind == AlarmKind::month ||
        kind == AlarmKind::year) {
        const QJsonValue times = content.value(QLatin1String("time"));
        if (!times.isArray())
            return;
        QList<QTime> ofDay;
        for (const QJsonValue& entry : times.toArray()) {
            if (const auto t = timeEntry(entry))
                ofDay.append(*t);
        }
        std::sort(ofDay.begin(), ofDay.end());
        ofDay.erase(std::unique(ofDay.begin(), ofDay.end()), ofDay.end());
        for (QDate d = firstDate; d <= lastDate; d = d.addDays(1)) {
            for (const QTime& t : std::as_const(ofDay)) {
                const auto i = minutes.find(d, t);
                if (i && rings(*i) && add(*i, record, name))
                    return;
            }
        }
    } else if (kind == AlarmKind::halfOrOne) {
        const QJsonArray flags = content.value(QLatin1String("freq")).toArray();
        if (!isTrue(flags.at(0)) && !isTrue(flags.at(1)))
            return;
        for (qsizetype i : minutes.halfHours) {
            if (rings(i) && add(i, record, name))
                return;
        }
    } else if (kind == AlarmKind::calendar) {
        const QDate date =
            QDate::fromString(content.value(QLatin1String("date")).toString(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() || date < firstDate || date > lastDate)
            return;
        QList<QTime> ofDay;
        for (const QJsonValue& sub : content.value(QLatin1String("subAlarms")).toArray()) {
            for (const QJsonValue& t : sub.toObject().value(QLatin1String("times")).toArray()) {
                const QTime time = QTime::fromString(t.toString(), QStringLiteral("HH:mm"));
                if (time.isValid())
                    ofDay.append(time);
            }
        }
        std::sort(ofDay.begin(), ofDay.end());
        ofDay.erase(std::unique(ofDay.begin(), ofDay.end()), ofDay.end());
        for (const QTime& t : std::as_const(ofDay)) {
            const auto i = minutes.find(date, t);
            if (!i || !rings(*i))
                continue;
            for (const QJsonValue& sub : AlarmScheduler::getCalendarRingSubs(minutes.local.at(*i), content)) {
                const QJsonObject ringing = AlarmScheduler::buildCalendarRingAlarm(record, sub.toObject());
                add(*i, ringing, AlarmRecord::name(ringing));
            }
        }
    } else if (kind == AlarmKind::course) {
        for (qsizetype i = 0; i < minutes.local.size(); ++i) {
            if (rings(i))
                add(i, record, name);
        }
    }
    // Countdowns ring at once when overdue, by their own pass: never listed.
}

void MissedAlarms::report(const Walk& found) {
    if (found.capped)
        qInfo().noquote() << "[missed] the gap is longer than" << maxWalkDays << "days; only the last"
                          << maxWalkDays << "days were walked";
    for (const MissedRing& ring : found.rings) {
        if (ring.switchesOff)
            switchOff(ring);
    }
    if (found.rings.isEmpty())
        return;
    qInfo().noquote() << "[missed]" << found.rings.size() << "alarms did not ring between"
                      << stamp(found.from) << "and" << stamp(found.to);
    for (qsizetype i = 0; i < found.rings.size() && i < maxLines; ++i)
        qInfo().noquote() << "[missed] did not ring:" << found.rings.at(i).name << "at"
                          << stamp(found.rings.at(i).at);
    current_ = found.rings + current_;
    capped_ = capped_ || found.capped;
    if (openPopup_) {
        const QString previous = popupId_;
        popupId_ = openPopup_(popupData(current_, capped_));
        // One popup holds them all: the older one goes once the new one is asked for.
        if (!previous.isEmpty() && closePopup_)
            closePopup_(previous);
    }
    Q_EMIT changed();
}

void MissedAlarms::switchOff(const MissedRing& ring) {
    const QJsonValue id = ring.record.value(QLatin1String("id"));
    const QString category = ring.category;
    qInfo().noquote() << "[missed] switching off one-time alarm" << AlarmRecord::scalarText(id);
    bus_.emit(Event_updateLocalDataByOnChanged, QJsonObject{{QStringLiteral("id"), id},
                                                            {QStringLiteral("on_state"), 0},
                                                            {QStringLiteral("category"), category}});
    QPointer<MissedAlarms> self(this);
    RecordFields off;
    off.onState = 0;
    records_.update(id, off, [self, category](const RecordsAnswer<RecordsDone>&) {
        if (self)
            self->bus_.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"), category}});
    });
}

void MissedAlarms::popupClosed(const QString& popupId) {
    if (popupId.isEmpty() || popupId != popupId_)
        return;
    popupId_.clear();
    current_.clear();
    capped_ = false;
    Q_EMIT changed();
}

QJsonObject MissedAlarms::popupData(const QList<MissedRing>& rings, bool capped) {
    QJsonArray items;
    for (qsizetype i = 0; i < rings.size() && i < maxLines; ++i)
        items.append(QJsonObject{{QStringLiteral("name"), rings.at(i).name},
                                 {QStringLiteral("at"), QJsonValue(rings.at(i).at)}});
    return QJsonObject{{QStringLiteral("items"), items},
                       {QStringLiteral("total"), QJsonValue(qint64(rings.size()))},
                       {QStringLiteral("capped"), capped}};
}

QString MissedAlarms::dayAndTime(const QDateTime& now, qint64 at, const MessageCatalogue& catalogue) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(at);
    const QString time = when.toString(QStringLiteral("HH:mm"));
    const qint64 days = when.date().daysTo(now.date());
    if (days == 0)
        return catalogue.t(QStringLiteral("今天 {time}"), {{QStringLiteral("time"), time}});
    if (days == 1)
        return catalogue.t(QStringLiteral("昨天 {time}"), {{QStringLiteral("time"), time}});
    return catalogue.t(QStringLiteral("{month}月{day}日 {time}"),
                       {{QStringLiteral("month"), QString::number(when.date().month())},
                        {QStringLiteral("day"), QString::number(when.date().day())},
                        {QStringLiteral("time"), time}});
}

} // namespace brimbell
