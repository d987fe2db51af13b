// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace brimbell {

class MessageCatalogue;

// What a list item shows of a record, worked out from the record alone so
// the texts can be checked without widgets: the time texts, the time left
// of a countdown, the one-line repeat summary and the option tips.
class AlarmListTexts {
public:
    // The tab names of the four groups "0".."3" (shown as they are).
    static const QStringList& groupNames();
    // The group's tab name, or the category itself for any other.
    static QString groupName(const QString& category);

    // Countdown: "<minutes>分钟"; half-hour: "整点", "半点" or both joined by
    // "+"; other kinds: the time list as stored. Empty when there is none.
    static QStringList timeTexts(const QJsonObject& record, const MessageCatalogue& catalogue);

    // Whole seconds left of a countdown at nowMs (cut toward zero), or
    // nothing when the record is not a countdown with a number of minutes.
    static std::optional<qint64> countdownSecondsLeft(const QJsonObject& record, qint64 nowMs);
    // "mm:ss" and two spaces; the minutes keep every digit above 99.
    static QString countdownText(qint64 secondsLeft);

    static QString repeatSummary(const QJsonObject& record, const MessageCatalogue& catalogue);
    // In display order: 农历, 一次, 重复, 关机/重启, 脚本, 稍后提醒.
    static QStringList tips(const QJsonObject& record, const MessageCatalogue& catalogue);

    // "已跳过 MM月DD日 HH:MM" while the record's next ring is skipped (a skip
    // still to come at nowMs), else empty.
    static QString skipNote(const QJsonObject& record, qint64 nowMs, const MessageCatalogue& catalogue);

    // "移动　=>" and the group's tab name.
    static QString moveEntryText(const QString& category, const MessageCatalogue& catalogue);
    // "您确定要删除闹钟【name】吗？ ".
    static QString deleteQuestion(const QString& name, const MessageCatalogue& catalogue);

    // Whether the record is one of the coming list's delayed copies.
    static bool isDelayedCopy(const QJsonObject& record);
};

} // namespace brimbell
