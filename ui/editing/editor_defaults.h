// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace brimbell {

// The content an editor starts from: the defaults of a new alarm, a deep
// copy of a record of the same kind, or a record of another kind turned
// into this kind. Turning into a week, month or year alarm starts afresh
// and keeps only the name, "once", the system action and the script (and
// the lunar flag); the day, half-hour and countdown kinds copy the old
// content and overwrite their own fields, so the sound stays.
namespace EditorDefaults {
// kind: an editor's registration name ("day" ... "countDown").
QJsonObject newAlarm(const QString& kind);
// record: the alarm being edited, or none for a new one. A record whose
// content is not an object (it did not decode) starts from the defaults.
QJsonObject initial(const QString& kind, const std::optional<QJsonObject>& record);
} // namespace EditorDefaults

} // namespace brimbell
