// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace brimbell {

// The six ordinary alarm kinds as the add drawer offers them: one tab each,
// in this order. An editor's registration name is its content "type".
namespace EditorKinds {
// "day", "week", "month", "year", "halfOrOne", "countDown".
const QStringList& names();
// The tab label, a message catalogue key ("每天", "每月" and "每年" have
// no entry and show as they are).
QString tabLabelKey(const QString& name);
// The tab of a content type; the first ("每天") for a missing or unknown one.
int tabOf(const QString& type);
// Kinds with a time list: they save 50 ms after the click, so that a
// time entry closed by that click has delivered its value.
bool hasTimeList(const QString& name);
} // namespace EditorKinds

} // namespace brimbell
