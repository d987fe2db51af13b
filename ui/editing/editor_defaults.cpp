// SPDX-License-Identifier: MIT
#include "ui/editing/editor_defaults.h"

#include "ui/alarms/alarm_record.h"

#include <QJsonArray>

namespace brimbell {

namespace {

// Builds the content object an alarm editor works on. newAlarm supplies the defaults of each kind,
// and initial uses them when there is no usable record or when little of the old content carries
// over; otherwise it edits a copy of that content. The copy is a value, so changing it leaves the
// record untouched.
const QString typeKey = QStringLiteral("type");
const QString nameKey = QStringLiteral("name");
const QString onceKey = QStringLiteral("once");
const QString timeKey = QStringLiteral("time");
const QString freqKey = QStringLiteral("freq");
const QString ccKey = QStringLiteral("cc");

QJsonArray oneZeroTime() {
    return QJsonArray{QStringLiteral("00:00")};
}

// Gives "freq" as a fixed number of flags, seven for a countdown and two for halfOrOne; week and
// month start with an empty list instead.
QJsonArray falses(int n) {
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(false);
    return a;
}

// The check matters because inserting an undefined value into a QJsonObject removes the key, which
// would wipe the default already in place.
void take(QJsonObject& into, const QJsonObject& from, const QString& key) {
    if (from.contains(key))
        into.insert(key, from.value(key));
}

} // namespace

QJsonObject EditorDefaults::newAlarm(const QString& kind) {
    QJsonObject c{{typeKey, kind}, {nameKey, QString()}};
    // Returns early because a countdown has no "once", and its "time" is a plain number instead of
    // a list of texts.
    if (kind == AlarmKind::countDown) {
        c.insert(QStringLiteral("repeat"), false);
        c.insert(freqKey, falses(7));
        c.insert(timeKey, 15);
        return c;
    }
    c.insert(onceKey, false);
    if (kind == AlarmKind::day) {
        c.insert(timeKey, oneZeroTime());
    } else if (kind == AlarmKind::week) {
        c.insert(freqKey, QJsonArray());
        c.insert(timeKey, oneZeroTime());
    } else if (kind == AlarmKind::month) {
        c.insert(freqKey, QJsonArray());
        c.insert(timeKey, oneZeroTime());
        c.insert(ccKey, false);
        c.insert(QStringLiteral("isLastDay"), false);
    } else if (kind == AlarmKind::year) {
        c.insert(QStringLiteral("freqMonth"), QJsonArray());
        c.insert(QStringLiteral("freqDate"), QJsonArray());
        c.insert(ccKey, false);
        c.insert(timeKey, oneZeroTime());
    } else if (kind == AlarmKind::halfOrOne) {
        c.insert(freqKey, falses(2));
    }
    // A kind that matches no branch leaves with just its type, an empty name and "once".
    return c;
}

QJsonObject EditorDefaults::initial(const QString& kind, const std::optional<QJsonObject>& record) {
    if (!record || !AlarmRecord::hasObjectContent(*record))
        return newAlarm(kind);
    const QJsonObject old = AlarmRecord::content(*record);
    QJsonObject c;
    const bool lunarKind = kind == AlarmKind::month || kind == AlarmKind::year;
    // A type that is missing or not a text reads as empty here, so such content normally goes
    // through one of the conversions below.
    if (old.value(typeKey).toString() == kind) {
        c = old;
        if (lunarKind && !c.contains(ccKey))
            c.insert(ccKey, false);
    } else if (kind == AlarmKind::day) {
        c = old;
        c.insert(typeKey, kind);
        // The old time may be a countdown's number or a halfOrOne's empty text, so it is replaced
        // by a list the day editor can use.
        c.insert(timeKey, oneZeroTime());
    } else if (kind == AlarmKind::halfOrOne) {
        c = old;
        c.insert(typeKey, kind);
        c.insert(freqKey, falses(2));
        // Overwrites whatever time the old kind had; a new halfOrOne alarm has no such key at all.
        c.insert(timeKey, QString());
    } else if (kind == AlarmKind::countDown) {
        c = old;
        c.insert(typeKey, kind);
        c.insert(QStringLiteral("repeat"), false);
        c.insert(freqKey, falses(7));
        c.insert(timeKey, 15);
    } else {
        // Starting from the defaults drops the old "freq" and "time", whose shape or values may
        // not suit the new kind.
        c = newAlarm(kind);
        take(c, old, nameKey);
        take(c, old, onceKey);
        take(c, old, QStringLiteral("systemAction"));
        take(c, old, QStringLiteral("exec"));
        // Month to year keeps a set flag, while day to month usually has none to keep and gets
        // false.
        if (lunarKind)
            c.insert(ccKey, old.contains(ccKey) ? old.value(ccKey) : QJsonValue(false));
    }
    // The name box shows text: a name the service kept as a number is that
    // number's digits.
    if (c.contains(nameKey) && c.value(nameKey).isDouble())
        c.insert(nameKey, AlarmRecord::scalarText(c.value(nameKey)));
    return c;
}

} // namespace brimbell
