// SPDX-License-Identifier: MIT
#include "ui/alarms/alarm_list_texts.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/ring_rules.h"
#include "ui/core/message_catalogue.h"

#include <QJsonArray>
#include <cmath>

namespace brimbell {

namespace {

// Turns one alarm record into the texts a list item shows, without keeping state between calls.
// Each function reads the record's kind and decoded content through AlarmRecord, picks the wording
// for that kind and passes most words through the message catalogue. Content that is missing or
// still text reads as empty, so such a record yields empty texts instead of an error. Functions
// that depend on the clock take the current time as a parameter.
const QLatin1String timeKey("time");
const QLatin1String freqKey("freq");

// Strict on purpose of the type: the number 1 or the text "true" does not count as set.
bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// Anything but a list gives an empty text. The stored order is kept, so [1, 15] with "、" becomes
// "1、15".
QString joinScalars(const QJsonValue& list, const QString& separator) {
    QStringList parts;
    for (const QJsonValue& member : list.toArray())
        parts.append(AlarmRecord::scalarText(member));
    return parts.join(separator);
}

} // namespace

// The order must match AlarmRecord::groupCategories(), because groupName uses a category's
// position there as the index here.
const QStringList& AlarmListTexts::groupNames() {
    static const QStringList names{QStringLiteral("\u3000甲\u3000"), QStringLiteral("\u3000乙\u3000"),
                                   QStringLiteral("\u3000丙\u3000"), QStringLiteral("\u3000丁\u3000")};
    return names;
}

QString AlarmListTexts::groupName(const QString& category) {
    const qsizetype i = AlarmRecord::groupCategories().indexOf(category);
    return i >= 0 ? groupNames().at(i) : category;
}

QStringList AlarmListTexts::timeTexts(const QJsonObject& record, const MessageCatalogue& catalogue) {
    const QString kind = AlarmRecord::kind(record);
    const QJsonObject content = AlarmRecord::content(record);
    const QJsonValue time = content.value(timeKey);

    if (kind == AlarmKind::halfOrOne) {
        // Built from the flags alone, whatever "time" still holds.
        const QJsonArray freq = content.value(freqKey).toArray();
        QStringList words;
        // freq[0] stands for the full hour and freq[1] for the half hour. Reading past the end of
        // a short list gives undefined, which isTrue takes as not set.
        if (isTrue(freq.at(0)))
            words.append(catalogue.t(QStringLiteral("整点")));
        if (isTrue(freq.at(1)))
            words.append(catalogue.t(QStringLiteral("半点")));
        if (words.isEmpty())
            return {};
        return {words.join(QLatin1Char('+'))};
    }
    if (kind == AlarmKind::countDown) {
        const QString minutes = AlarmRecord::scalarText(time);
        // scalarText would print a list or object as JSON, so those are ruled out by type. Both 5
        // and "5" give "5分钟".
        if (minutes.isEmpty() || time.isArray() || time.isObject())
            return {};
        return {minutes + catalogue.t(QStringLiteral("分钟"))};
    }
    // A single text is accepted like a list of one.
    if (time.isString())
        return time.toString().isEmpty() ? QStringList() : QStringList{time.toString()};
    QStringList out;
    // Times of day are texts; anything else in the list is not shown.
    for (const QJsonValue& entry : time.toArray()) {
        if (entry.isString() && !entry.toString().isEmpty())
            out.append(entry.toString());
    }
    return out;
}

// With 5 minutes, a last stamp of 1000000 and nowMs of 1090000, (300000 - 90000) / 1000 gives 210
// seconds. The result goes negative once the time has run out; countdownText is what stops at
// zero.
std::optional<qint64> AlarmListTexts::countdownSecondsLeft(const QJsonObject& record, qint64 nowMs) {
    if (AlarmRecord::kind(record) != AlarmKind::countDown)
        return std::nullopt;
    const QJsonObject content = AlarmRecord::content(record);
    const std::optional<double> minutes = AlarmRecord::numberOf(content.value(timeKey));
    if (!minutes)
        return std::nullopt;
    const QJsonValue last = content.value(QLatin1String("lastAlarmTimestamp"));
    // Without a numeric stamp the countdown is reckoned from the epoch, so for a present-day clock
    // and ordinary lengths it comes out as long over.
    const double lastMs = last.isDouble() ? last.toDouble() : 0.0;
    const double left = (*minutes * 60.0 * 1000.0 - (double(nowMs) - lastMs)) / 1000.0;
    return qint64(std::trunc(left));
}

QString AlarmListTexts::countdownText(qint64 secondsLeft) {
    // An overdue countdown shows 00:00. Otherwise 125 gives "02:05" and 6000 gives "100:00", since
    // the field width is only a minimum.
    const qint64 s = qMax<qint64>(0, secondsLeft);
    return QStringLiteral("%1:%2  ")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Each kind has its own branch, and an unknown or missing kind falls through to an empty text.
QString AlarmListTexts::repeatSummary(const QJsonObject& record, const MessageCatalogue& catalogue) {
    const QString kind = AlarmRecord::kind(record);
    const QJsonObject content = AlarmRecord::content(record);
    // "每天", "每月月末", "每月", "日", "每年" and "月的" read the same in both
    // languages and are not translated.
    if (kind == AlarmKind::day)
        return QStringLiteral("每天");
    if (kind == AlarmKind::week) {
        // A workday rule takes precedence over the listed weekdays, so freq is not looked at when
        // one of the two rules applies.
        const QString rule = RingRules::workdayRule(content);
        if (rule == WorkdayRule::cnWork)
            return catalogue.t(QStringLiteral("法定工作日"));
        if (rule == WorkdayRule::cnRest)
            return catalogue.t(QStringLiteral("法定休息日"));
        const QJsonArray freq = content.value(freqKey).toArray();
        // Only the number of entries is tested here, not which days they are.
        if (freq.size() == 7)
            return QStringLiteral("每天");
        static const QStringList names{QStringLiteral("周日"), QStringLiteral("周一"), QStringLiteral("周二"),
                                       QStringLiteral("周三"), QStringLiteral("周四"), QStringLiteral("周五"),
                                       QStringLiteral("周六")};
        QStringList parts;
        for (const QJsonValue& member : freq) {
            for (int day = 0; day < 7; ++day) {
                // A weekday number is the index into `names`, with 0 for Sunday, and may be stored
                // as number or text: ["1", 3] gives "周一、周三". Entries outside 0..6 add nothing.
                if (AlarmRecord::looseEquals(member, QJsonValue(day))) {
                    parts.append(catalogue.t(names.at(day)));
                    break;
                }
            }
        }
        return parts.join(QStringLiteral("、"));
    }
    if (kind == AlarmKind::month) {
        // The last-day flag wins over any day numbers in freq.
        if (isTrue(content.value(QLatin1String("isLastDay"))))
            return QStringLiteral("每月月末");
        return QStringLiteral("每月") + joinScalars(content.value(freqKey), QStringLiteral("、")) +
               QStringLiteral("日");
    }
    if (kind == AlarmKind::year) {
        // freqMonth [1, 7] with freqDate [1] reads "每年1、7月的1日".
        return QStringLiteral("每年") +
               joinScalars(content.value(QLatin1String("freqMonth")), QStringLiteral("、")) +
               QStringLiteral("月的") +
               joinScalars(content.value(QLatin1String("freqDate")), QStringLiteral("、")) +
               QStringLiteral("日");
    }
    if (kind == AlarmKind::countDown)
        return catalogue.t(QStringLiteral("倒计时"));
    // Names both choices whatever the flags say; timeTexts shows which of them are set.
    if (kind == AlarmKind::halfOrOne)
        return catalogue.t(QStringLiteral("整点")) + QStringLiteral(" | ") +
               catalogue.t(QStringLiteral("半点"));
    return {};
}

// Each tip is tested on its own, so several can appear together; the append order is the display
// order.
QStringList AlarmListTexts::tips(const QJsonObject& record, const MessageCatalogue& catalogue) {
    const QJsonObject content = AlarmRecord::content(record);
    QStringList out;
    if (isTrue(content.value(QLatin1String("cc"))))
        out.append(catalogue.t(QStringLiteral("农历")));
    if (isTrue(content.value(QLatin1String("once"))))
        out.append(QStringLiteral("一次"));
    // "repeat" is considered for countdowns only; in other kinds the field has no effect on the
    // tips.
    if (AlarmRecord::kind(record) == AlarmKind::countDown && isTrue(content.value(QLatin1String("repeat"))))
        out.append(catalogue.t(QStringLiteral("重复")));
    // A value that is not text reads as empty, which matches neither action. At most one of the
    // two tips is added.
    const QString action = content.value(QLatin1String("systemAction")).toString();
    if (action == QLatin1String("shutdown"))
        out.append(catalogue.t(QStringLiteral("关机")));
    else if (action == QLatin1String("restart"))
        out.append(catalogue.t(QStringLiteral("重启")));
    const QJsonValue exec = content.value(QLatin1String("exec"));
    if (exec.isString() && !exec.toString().isEmpty())
        out.append(catalogue.t(QStringLiteral("脚本")));
    if (isDelayedCopy(record))
        out.append(catalogue.t(QStringLiteral("稍后提醒")));
    return out;
}

QString AlarmListTexts::skipNote(const QJsonObject& record, qint64 nowMs, const MessageCatalogue& catalogue) {
    const QJsonObject content = AlarmRecord::content(record);
    // The skip is read only after hasLiveSkip has confirmed one, since skipNext is dereferenced
    // below without another test.
    if (!RingRules::canSkip(AlarmRecord::kind(record)) ||
        !RingRules::hasLiveSkip(content, QDateTime::fromMSecsSinceEpoch(nowMs)))
        return {};
    // The moment is shown in local time, with month and day always in two digits, such as 03 and
    // 05.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*RingRules::skipNext(content));
    return catalogue.t(QStringLiteral("已跳过 {month}月{day}日 {time}"),
                       {{QStringLiteral("month"), at.toString(QStringLiteral("MM"))},
                        {QStringLiteral("day"), at.toString(QStringLiteral("dd"))},
                        {QStringLiteral("time"), at.toString(QStringLiteral("HH:mm"))}});
}

// For category "2" this ends in that group's padded tab name; a category outside the groups is
// shown as its own text.
QString AlarmListTexts::moveEntryText(const QString& category, const MessageCatalogue& catalogue) {
    return catalogue.t(QStringLiteral("移动")) + QStringLiteral("\u3000=>") + groupName(category);
}

// The name is joined in after translation, so it never becomes part of a catalogue key.
QString AlarmListTexts::deleteQuestion(const QString& name, const MessageCatalogue& catalogue) {
    return catalogue.t(QStringLiteral("您确定要删除闹钟")) + QStringLiteral("【") + name +
           QStringLiteral("】") + catalogue.t(QStringLiteral("吗？")) + QStringLiteral(" ");
}

// The flag sits on the record itself, not in its content, so it is found even when the content did
// not decode.
bool AlarmListTexts::isDelayedCopy(const QJsonObject& record) {
    return isTrue(record.value(QLatin1String("isDelayMindAlarm")));
}

} // namespace brimbell
