// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/timetable_parser.h"
#include "ui/service/records_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace brimbell {

// One row of the course alarm drawer.
struct CourseAlarmItem {
    QJsonValue id;
    int onState = 0;
    QString name;
    QJsonObject alarm;
    QString courseText;
    QStringList offsetTexts;
    QString sortKey;
};

// A titled group of the editor's section grid.
struct CourseSectionGroup {
    QString title; // catalogue key: "课程" or "非上课时段"
    QString kind;  // "course" or "other"
    QList<Section> sections;
};

// The rules of the course alarm drawer and editor, kept apart from their
// widgets: list rows, the form's state and checks, what a save sends.
class CourseAlarmRules {
public:
    using Translate = std::function<QString(const QString& key)>;

    static constexpr int nameMaxLength = 64;
    static constexpr int minutesMin = 1;
    static constexpr int minutesMax = 240;
    static constexpr int defaultMinutes = 10;

    // The drawer's rows from the cached records of "101", sorted by their
    // earliest bell as text; equal keys keep the cache's order.
    static QList<CourseAlarmItem> listItems(const QJsonArray& cached, const QList<Section>& sections,
                                            const Translate& translate);
    static CourseAlarmItem listItem(const QJsonObject& record, const QList<Section>& sections,
                                    const Translate& translate);
    // The earliest bell of the content over all days, or empty.
    static QString getEarliestRingTime(const QJsonObject& content, const QList<Section>& sections);

    // The editor's form for a record (or the defaults for none).
    static QJsonObject initialForm(const std::optional<QJsonObject>& record);
    static QJsonObject defaultForm();
    // Adds or removes name, then orders the list by the page's section list,
    // names it no longer has first.
    static QStringList toggleSection(const QStringList& chosen, const QString& name,
                                     const QList<Section>& sections);
    static QList<CourseSectionGroup> sectionGroups(const QList<Section>& sections);
    // One line per range: the weekdays (when any) joined by "、", a space,
    // start-end.
    static QString sectionTimeTitle(const Section& section, const Translate& translate);

    // The first failing check's toast key, or empty.
    static QString check(const QJsonObject& form);
    // The content a save sends (type "course" and the form's fields).
    static QJsonObject buildContent(const QJsonObject& form);
    // The id of the record being changed, when it has one.
    static std::optional<QJsonValue> editedId(const std::optional<QJsonObject>& alarmInfo);
    // What a save sends: category, content and, on an add or (when the
    // setting asks for it) a change, on_state 1.
    static RecordFields saveFields(const QJsonObject& content, bool changing, bool turnonAfterEdit);

    // Whether an alarm list update names the course alarms: no payload, no
    // category, "101", or a list holding "101".
    static bool namesCourseCategory(const QJsonValue& payload);
};

} // namespace brimbell
