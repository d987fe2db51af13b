// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace brimbell {

// The six ordinary alarm kinds as the add drawer offers them: one tab each,
// in this order. An editor's registration name is its content "type".
class EditorKinds {
public:
    // "day", "week", "month", "year", "halfOrOne", "countDown".
    static const QStringList& names();
    // The tab label, a message catalogue key ("每天", "每月" and "每年" have
    // no entry and show as they are).
    static QString tabLabelKey(const QString& name);
    // The tab of a content type; the first ("每天") for a missing or unknown one.
    static int tabOf(const QString& type);
    // Kinds with a time list: they save 50 ms after the click, so that a
    // time entry closed by that click has delivered its value.
    static bool hasTimeList(const QString& name);
};

} // namespace brimbell
