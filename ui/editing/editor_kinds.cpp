// SPDX-License-Identifier: MIT
#include "ui/editing/editor_kinds.h"

#include "ui/alarms/alarm_record.h"

namespace brimbell {

// Defines the ordinary alarm kinds and the lookups built on them. A kind's index in this list is
// its tab number, which both tabLabelKey and tabOf search for, so reordering the list moves the
// tabs.
const QStringList& EditorKinds::names() {
    static const QStringList kinds = {AlarmKind::day,  AlarmKind::week,      AlarmKind::month,
                                      AlarmKind::year, AlarmKind::halfOrOne, AlarmKind::countDown};
    return kinds;
}

QString EditorKinds::tabLabelKey(const QString& name) {
    // Runs parallel to names(): "month" is at index 2 and so is its label. Both lists must change
    // together, or labels.at() may go out of range.
    static const QStringList labels = {QStringLiteral("每天"), QStringLiteral("每周"),
                                       QStringLiteral("每月"), QStringLiteral("每年"),
                                       QStringLiteral("整点"), QStringLiteral("倒数")};
    const qsizetype i = names().indexOf(name);
    return i < 0 ? QString() : labels.at(i);
}

int EditorKinds::tabOf(const QString& type) {
    const qsizetype i = names().indexOf(type);
    return i < 0 ? 0 : int(i);
}

bool EditorKinds::hasTimeList(const QString& name) {
    return name == AlarmKind::day || name == AlarmKind::week || name == AlarmKind::month ||
           name == AlarmKind::year;
}

} // namespace brimbell
