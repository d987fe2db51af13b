// SPDX-License-Identifier: MIT
#include "ui/editing/editor_defaults.h"

#include "ui/alarms/alarm_record.h"

#include <QJsonArray>

namespace brimbell {

namespace {

const QString kType = QStringLiteral("type");
const QString kName = QStringLiteral("name");
const QString kOnce = QStringLiteral("once");
const QString kTime = QStringLiteral("time");
const QString kFreq = QStringLiteral("freq");
const QString kCc = QStringLiteral("cc");

QJsonArray oneZeroTime() {
    return QJsonArray{QStringLiteral("00:00")};
}

QJsonArray falses(int n) {
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(false);
    return a;
}

void take(QJsonObject& into, const QJsonObject& from, const QString& key) {
    if (from.contains(key))
        into.insert(key, from.value(key));
}

} // namespace

QJsonObject EditorDefaults::newAlarm(const QString& kind) {
    QJsonObject c{{kType, kind}, {kName, QString()}};
    if (kind == AlarmKind::countDown) {
        c.insert(QStringLiteral("repeat"), false);
        c.insert(kFreq, falses(7));
        c.insert(kTime, 15);
        return c;
    }
    c.insert(kOnce, false);
    if (kind == AlarmKind::day) {
        c.insert(kTime, oneZeroTime());
    } else if (kind == AlarmKind::week) {
        c.insert(kFreq, QJsonArray());
        c.insert(kTime, oneZeroTime());
    } else if (kind == AlarmKind::month) {
        c.insert(kFreq, QJsonArray());
        c.insert(kTime, oneZeroTime());
        c.insert(kCc, false);
        c.insert(QStringLiteral("isLastDay"), false);
    } else if (kind == AlarmKind::year) {
        c.insert(QStringLiteral("freqMonth"), QJsonArray());
        c.insert(QStringLiteral("freqDate"), QJsonArray());
        c.insert(kCc, false);
        c.insert(kTime, oneZeroTime());
    } else if (kind == AlarmKind::halfOrOne) {
        c.insert(kFreq, falses(2));
    }
    return c;
}

QJsonObject EditorDefaults::initial(const QString& kind, const std::optional<QJsonObject>& record) {
    if (!record || !AlarmRecord::hasObjectContent(*record))
        return newAlarm(kind);
    const QJsonObject old = AlarmRecord::content(*record);
    QJsonObject c;
    const bool lunarKind = kind == AlarmKind::month || kind == AlarmKind::year;
    if (old.value(kType).toString() == kind) {
        c = old;
        if (lunarKind && !c.contains(kCc))
            c.insert(kCc, false);
    } else if (kind == AlarmKind::day) {
        c = old;
        c.insert(kType, kind);
        c.insert(kTime, oneZeroTime());
    } else if (kind == AlarmKind::halfOrOne) {
        c = old;
        c.insert(kType, kind);
        c.insert(kFreq, falses(2));
        c.insert(kTime, QString());
    } else if (kind == AlarmKind::countDown) {
        c = old;
        c.insert(kType, kind);
        c.insert(QStringLiteral("repeat"), false);
        c.insert(kFreq, falses(7));
        c.insert(kTime, 15);
    } else {
        c = newAlarm(kind);
        take(c, old, kName);
        take(c, old, kOnce);
        take(c, old, QStringLiteral("systemAction"));
        take(c, old, QStringLiteral("exec"));
        if (lunarKind)
            c.insert(kCc, old.contains(kCc) ? old.value(kCc) : QJsonValue(false));
    }
    // The name box shows text: a name the service kept as a number is that
    // number's digits.
    if (c.contains(kName) && c.value(kName).isDouble())
        c.insert(kName, AlarmRecord::scalarText(c.value(kName)));
    return c;
}

} // namespace brimbell
