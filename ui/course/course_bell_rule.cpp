// SPDX-License-Identifier: MIT
#include "ui/course/course_bell_rule.h"

#include "ui/alarms/alarm_record.h"
#include "ui/core/local_storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace brimbell {

namespace {

// Works out the bells of a course alarm and whether one of them is due now. forEachBell walks the
// chosen sections and hands each bell, with the result of its weekday check, to a visitor; isDue
// looks for the current time among them and bellTimes collects the admitted ones. The section list
// is asked from storage again for each query that needs it, not kept here. Times are compared as
// text, so both sides need the same zero-padded form.
bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// None or an empty list admits every day.
bool admits(const std::optional<QList<int>>& days, int day) {
    return !days || days->isEmpty() || days->contains(day);
}

struct Days {
    int today;
    int yesterday;
    int tomorrow;
};

Days daysOf(const QDateTime& now) {
    const int today = now.date().dayOfWeek(); // Monday 1 ... Sunday 7
    // The week wraps at both ends: on Sunday, 7, tomorrow is 1, and on Monday, 1, yesterday is 7.
    return {today, today == 1 ? 7 : today - 1, today == 7 ? 1 : today + 1};
}

// Calls visit(bellTime, classDayAdmitted) for each bell of the content over
// the chosen sections.
template <typename Visit>
void forEachBell(const QJsonObject& content, const QList<Section>& sections, const QDateTime& now,
                 Visit visit) {
    const QStringList chosen = CourseBellRule::chosenSections(content);
    const bool before = isTrue(content.value(QLatin1String("beforeEnabled")));
    const bool after = isTrue(content.value(QLatin1String("afterEnabled")));
    if (chosen.isEmpty() || (!before && !after))
        return;
    const Days d = daysOf(now);
    for (const Section& section : sections) {
        if (!chosen.contains(section.name))
            continue;
        for (const SectionRange& range : section.ranges) {
            if (before) {
                // A class at 00:05 with a bell 10 minutes before rings at 23:55. That is later as
                // text than the start, so on a Sunday evening the range's days are checked against
                // Monday. With an offset of 0 the times are equal and the class is today's.
                const QString t =
                    CourseBellRule::beforeTime(range.start, content.value(QLatin1String("beforeMinutes")));
                // Shifted back past midnight: the class is tomorrow's.
                const int classDay = t > range.start ? d.tomorrow : d.today;
                if (!t.isEmpty())
                    visit(t, admits(range.days, classDay));
            }
            if (after) {
                // The mirror case: an end at 23:55 plus 10 minutes gives 00:05, so at that moment
                // on a Monday the range must admit Sunday.
                const QString t =
                    CourseBellRule::afterTime(range.end, content.value(QLatin1String("afterMinutes")));
                // Shifted forward past midnight: the class was yesterday's.
                const int classDay = t < range.end ? d.yesterday : d.today;
                // An empty t also compares as smaller than the end, but it is dropped here before
                // its class day matters.
                if (!t.isEmpty())
                    visit(t, admits(range.days, classDay));
            }
        }
    }
}

} // namespace

CourseBellRule::CourseBellRule(LocalStorage& storage) : storage_(storage) {}

bool CourseBellRule::course(const QDateTime& now, const QJsonObject& record) const {
    const QJsonObject content = AlarmRecord::content(record);
    // Cheap checks first: most minutes no course record needs the list.
    if (chosenSections(content).isEmpty())
        return false;
    return isDue(now, content, storedSections());
}

QStringList CourseBellRule::buildCourseTimes(const QJsonObject& content, const QDateTime& now) const {
    return bellTimes(content, storedSections(), now);
}

QList<Section> CourseBellRule::storedSections() const {
    return sectionsFromText(storage_.get(QString(courseSectionsKey)));
}

QList<Section> CourseBellRule::sectionsFromText(const std::optional<QString>& text) {
    if (!text)
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Unreadable JSON and anything but an array count as no sections, just like a missing entry,
    // so no bell rings from them.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    return normalizeSections(doc.array());
}

bool CourseBellRule::isDue(const QDateTime& now, const QJsonObject& content, const QList<Section>& sections) {
    const QString current = AlarmRecord::timeOfDay(now);
    bool due = false;
    // The walk cannot be stopped early; due is only ever set to true, so a later bell that does
    // not match cannot undo a hit.
    forEachBell(content, sections, now, [&](const QString& t, bool dayAdmitted) {
        if (dayAdmitted && t == current)
            due = true;
    });
    return due;
}

QStringList CourseBellRule::bellTimes(const QJsonObject& content, const QList<Section>& sections,
                                      const QDateTime& now) {
    QStringList times;
    // The times come in walk order, for each range the one before class and then the one after.
    // They are neither sorted nor freed of duplicates.
    forEachBell(content, sections, now, [&](const QString& t, bool dayAdmitted) {
        if (dayAdmitted)
            times.append(t);
    });
    return times;
}

std::optional<int> CourseBellRule::offsetMinutes(const QJsonValue& value) {
    // A missing offset means 0: an enabled bell then rings exactly at the start or end of the
    // class.
    if (value.isUndefined() || value.isNull())
        return 0;
    const std::optional<double> n = AlarmRecord::numberOf(value);
    // Fractions such as 2.5 are refused rather than rounded, and so is NaN, which never equals
    // itself. The limit keeps the conversion to int and the negation in beforeTime in range.
    if (!n || std::floor(*n) != *n || std::fabs(*n) > 1e6)
        return std::nullopt;
    return int(*n);
}

QString CourseBellRule::beforeTime(const QString& start, const QJsonValue& minutes) {
    const std::optional<int> m = offsetMinutes(minutes);
    // An unusable offset becomes an empty time, which the callers here skip, so the bell stays
    // silent instead of ringing at a wrong time.
    return m ? shiftTime(start, -*m) : QString();
}

QString CourseBellRule::afterTime(const QString& end, const QJsonValue& minutes) {
    const std::optional<int> m = offsetMinutes(minutes);
    return m ? shiftTime(end, *m) : QString();
}

QStringList CourseBellRule::chosenSections(const QJsonObject& content) {
    QStringList names;
    const QJsonValue list = content.value(QLatin1String("sections"));
    // Anything but an array means nothing is chosen, and the alarm has no bells.
    if (!list.isArray())
        return names;
    // Entries that are not text are skipped; order and duplicates stay as stored.
    for (const QJsonValue& v : list.toArray())
        if (v.isString())
            names.append(v.toString());
    return names;
}

} // namespace brimbell
