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
namespace CourseAlarmRules {
using Translate = std::function<QString(const QString& key)>;

inline constexpr int nameMaxLength = 64;
inline constexpr int minutesMin = 1;
inline constexpr int minutesMax = 240;
inline constexpr int defaultMinutes = 10;

// The drawer's rows from the cached records of "101", sorted by their
// earliest bell as text; equal keys keep the cache's order.
QList<CourseAlarmItem> listItems(const QJsonArray& cached, const QList<Section>& sections,
                                 const Translate& translate);
CourseAlarmItem listItem(const QJsonObject& record, const QList<Section>& sections,
                         const Translate& translate);
// The earliest bell of the content over all days, or empty.
QString getEarliestRingTime(const QJsonObject& content, const QList<Section>& sections);

// The editor's form for a record (or the defaults for none).
QJsonObject initialForm(const std::optional<QJsonObject>& record);
QJsonObject defaultForm();
// Adds or removes name, then orders the list by the page's section list,
// names it no longer has first.
QStringList toggleSection(const QStringList& chosen, const QString& name, const QList<Section>& sections);
QList<CourseSectionGroup> sectionGroups(const QList<Section>& sections);
// One line per range: the weekdays (when any) joined by "、", a space,
// start-end.
QString sectionTimeTitle(const Section& section, const Translate& translate);

// The first failing check's toast key, or empty.
QString check(const QJsonObject& form);
// The content a save sends (type "course" and the form's fields).
QJsonObject buildContent(const QJsonObject& form);
// The id of the record being changed, when it has one.
std::optional<QJsonValue> editedId(const std::optional<QJsonObject>& alarmInfo);
// What a save sends: category, content and, on an add or (when the
// setting asks for it) a change, on_state 1.
RecordFields saveFields(const QJsonObject& content, bool changing, bool turnonAfterEdit);

// Whether an alarm list update names the course alarms: no payload, no
// category, "101", or a list holding "101".
bool namesCourseCategory(const QJsonValue& payload);
} // namespace CourseAlarmRules

} // namespace brimbell
