// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/records_client.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace brimbell {

// What an editor's save does with its working copy, step by step: the
// checks (each failing one names its message), the editor's own changes,
// the request body and where it goes. Also the two visibility rules the
// form follows as the copy changes.
namespace AlarmSaveRules {
// The message catalogue key of the first failed check, or an empty text
// when the content may be saved: the name first, then the kind's own.
QString check(const QString& kind, const QJsonObject& content);

// The editor's own changes before sending: the kind's type, "once"
// forced off where the choice covers more than one day, month or
// half-hour flag, and for a countdown the start moment (so saving
// restarts it).
void prepare(const QString& kind, QJsonObject& content, qint64 nowMs);

// Whether "once" covers more than one choice (the box is hidden then and
// saved as false).
bool coversMany(const QString& kind, const QJsonObject& content);
// Whether the "只响：" row shows.
inline bool onceShown(const QString& kind, const QJsonObject& content) {
    return !coversMany(kind, content);
}
// Whether the more-options section must be open: a system action other
// than none, or a script.
bool moreOptionsWanted(const QJsonObject& content);

// What the save sends: the category, the content, and on_state 1 only
// when switching on after an edit (else a new alarm takes the service's
// default and an edited one keeps its switch).
RecordFields fields(const QString& category, const QJsonObject& content, bool turnonAfterEdit);
// The edited record's id: the save updates it. Nothing for a new alarm,
// and for a record without a usable id, which is added.
std::optional<QJsonValue> editedId(const std::optional<QJsonObject>& record);
} // namespace AlarmSaveRules

} // namespace brimbell
