// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/timetable_parser.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brimbell {

class LocalStorage;

// When a course alarm rings: a number of minutes before each chosen
// section starts and/or after it ends, on the section's days. A bell that
// the shift moves across midnight belongs to the class of the other day
// (a 00:10 Monday class rung 20 minutes early rings late on Sunday).
// The sections come from the stored section list, read afresh on each ask,
// so a template loaded a moment ago takes effect at the next minute.
class CourseBellRule {
public:
    explicit CourseBellRule(LocalStorage& storage);

    // The scheduler's kind test for "course" records: due at now's minute.
    bool course(const QDateTime& now, const QJsonObject& record) const;
    // Today's bell times of a course record's content (unsorted, may repeat).
    QStringList buildCourseTimes(const QJsonObject& content, const QDateTime& now) const;

    // The stored section list: undecodable, missing or non-list text gives none.
    QList<Section> storedSections() const;
    static QList<Section> sectionsFromText(const std::optional<QString>& text);

    // The same rules over a given section list.
    static bool isDue(const QDateTime& now, const QJsonObject& content, const QList<Section>& sections);
    static QStringList bellTimes(const QJsonObject& content, const QList<Section>& sections,
                                 const QDateTime& now);

    // An offset field as minutes: a missing or null value counts as 0; a
    // value that is no whole number gives nothing (such a bell never rings).
    static std::optional<int> offsetMinutes(const QJsonValue& value);
    // The bell before a start / after an end, or empty when there is none.
    static QString beforeTime(const QString& start, const QJsonValue& minutes);
    static QString afterTime(const QString& end, const QJsonValue& minutes);
    // The content's chosen section names (texts of its "sections" list).
    static QStringList chosenSections(const QJsonObject& content);

private:
    LocalStorage& storage_;
};

} // namespace brimbell
