// SPDX-License-Identifier: MIT
#include "ui/editing/alarm_save_rules.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/ring_rules.h"
#include "ui/editing/picker_rules.h"

#include <QJsonArray>

namespace brimbell {

namespace {

// Judges an editor's working copy by its kind and JSON content, then readies it for sending. The
// checks only read the copy and stop at the first failure, while prepare writes into it in place
// and fields wraps the result for the request. prepare validates nothing itself, so check belongs
// before it. Values of the wrong JSON type count as absent throughout instead of raising an error.
const QString freqKey = QStringLiteral("freq");

// Entries are not inspected, so [false] counts as filled; a missing key yields an undefined value
// and counts as empty.
bool nonEmptyList(const QJsonValue& v) {
    return v.isArray() && !v.toArray().isEmpty();
}

bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// The half-hour flags, true where they are true.
int flagsOn(const QJsonValue& freq) {
    int n = 0;
    const QJsonArray a = freq.toArray();
    for (const QJsonValue& v : a)
        if (isTrue(v))
            ++n;
    return n;
}

// 0.5 is refused and 1.5 passes; a number held as text, such as "5", is refused too.
bool hasCountDownMinutes(const QJsonValue& time) {
    // Present and not 0; a number below one minute would be due every pass.
    if (time.isDouble())
        return time.toDouble() >= 1;
    return false;
}

} // namespace

QString AlarmSaveRules::check(const QString& kind, const QJsonObject& c) {
    const QJsonValue name = c.value(QStringLiteral("name"));
    if (!name.isString() || name.toString().isEmpty())
        return QStringLiteral("请输入闹钟名称");
    if (kind == AlarmKind::week) {
        // A workday rule chooses the days itself.
        if (RingRules::workdayRule(c) == WorkdayRule::none && !nonEmptyList(c.value(freqKey)))
            return QStringLiteral("请选择【哪天】");
    } else if (kind == AlarmKind::month) {
        if (!isTrue(c.value(QStringLiteral("isLastDay"))) && !nonEmptyList(c.value(freqKey)))
            return QStringLiteral("请选择【哪天】");
    } else if (kind == AlarmKind::year) {
        if (!nonEmptyList(c.value(QStringLiteral("freqMonth"))) ||
            !nonEmptyList(c.value(QStringLiteral("freqDate"))))
            return QStringLiteral("请选择【哪月】及【哪天】");
    } else if (kind == AlarmKind::halfOrOne) {
        // The flags are counted because [false, false] is a filled list that still chooses
        // nothing.
        if (flagsOn(c.value(freqKey)) == 0)
            return QStringLiteral("请选择【整点】或【半点】");
    } else if (kind == AlarmKind::countDown) {
        if (!hasCountDownMinutes(c.value(QStringLiteral("time"))))
            return QStringLiteral("请输入【倒数分钟数】");
    }
    // A kind without a branch above needs only its name.
    return {};
}

bool AlarmSaveRules::coversMany(const QString& kind, const QJsonObject& c) {
    // Tested before the list is counted, since a workday rule spans several days even while freq
    // is empty.
    if (kind == AlarmKind::week && RingRules::workdayRule(c) != WorkdayRule::none)
        return true;
    if (kind == AlarmKind::week || kind == AlarmKind::month)
        return PickerRules::count(c.value(freqKey)) > 1;
    if (kind == AlarmKind::year)
        return PickerRules::count(c.value(QStringLiteral("freqMonth"))) > 1 ||
               PickerRules::count(c.value(QStringLiteral("freqDate"))) > 1;
    // Both leading flags must be true: [true, false] is a filled list of two but a single choice.
    if (kind == AlarmKind::halfOrOne) {
        const QJsonArray f = c.value(freqKey).toArray();
        return f.size() >= 2 && isTrue(f.at(0)) && isTrue(f.at(1));
    }
    return false;
}

void AlarmSaveRules::prepare(const QString& kind, QJsonObject& c, qint64 nowMs) {
    c.insert(QStringLiteral("type"), kind);
    // With a single choice, "once" keeps whatever value the copy already has.
    if (coversMany(kind, c))
        c.insert(QStringLiteral("once"), false);
    if (kind == AlarmKind::week && !nonEmptyList(c.value(freqKey))) {
        // Clients that know no workday rule read the weekdays: give them the
        // nearest ones, so the alarm still rings there on most of the days.
        // Weekdays the user chose stay as they are.
        const QString rule = RingRules::workdayRule(c);
        if (rule == WorkdayRule::cnWork)
            c.insert(freqKey, QJsonArray{1, 2, 3, 4, 5});
        else if (rule == WorkdayRule::cnRest)
            c.insert(freqKey, QJsonArray{6, 0});
    }
    // A double holds whole numbers exactly up to 2^53, far above present-day milliseconds, so
    // nothing is rounded.
    if (kind == AlarmKind::countDown)
        c.insert(QStringLiteral("lastAlarmTimestamp"), double(nowMs));
}

bool AlarmSaveRules::moreOptionsWanted(const QJsonObject& c) {
    const QString action = c.value(QStringLiteral("systemAction")).toString();
    const QString exec = c.value(QStringLiteral("exec")).toString();
    return (!action.isEmpty() && action != QLatin1String("none")) || !exec.isEmpty();
}

RecordFields AlarmSaveRules::fields(const QString& category, const QJsonObject& content,
                                    bool turnonAfterEdit) {
    RecordFields f;
    f.category = category;
    f.content = content;
    if (turnonAfterEdit)
        f.onState = 1;
    return f;
}

std::optional<QJsonValue> AlarmSaveRules::editedId(const std::optional<QJsonObject>& record) {
    // The text form only tests whether the id is usable; the stored value is returned, so a
    // numeric id stays a number.
    if (!record || AlarmRecord::idText(*record).isEmpty())
        return std::nullopt;
    return record->value(QStringLiteral("id"));
}

} // namespace brimbell
