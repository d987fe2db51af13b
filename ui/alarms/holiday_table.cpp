// SPDX-License-Identifier: MIT
#include "ui/alarms/holiday_table.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace brimbell {

namespace {

// Reads and checks official holiday data from JSON, keeps it as one entry per calendar year, and
// answers from it what a given date is. Whole files and single-year answers both pass through
// readYear, so the same rules hold for either, and nothing is stored until a year has passed
// completely. The date queries consult a year only when it is published and otherwise fall back to
// the plain Monday to Friday week. The writers produce the shape the readers accept, so a table
// can be saved and loaded again.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Qt numbers the days 1 for Monday to 7 for Sunday. An invalid date gives 0 and so counts as no
// weekend, which is why callers check validity themselves.
bool isWeekend(const QDate& date) {
    return date.dayOfWeek() >= 6;
}

// Exactly YYYY-MM-DD: QDate::fromString alone would also take "2025-1-1".
QDate parseDate(const QString& text) {
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i != 4 && i != 7 && (text.at(i) < u'0' || text.at(i) > u'9'))
            return {};
    }
    // The shape is right by now, but the day may still not exist: 2025-02-30 comes back as an
    // invalid date, which readYear refuses.
    return QDate::fromString(text, Qt::ISODate);
}

bool hasControl(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Two results are enough, since readYear stores no day of kind Ordinary.
QString kindText(OfficialDayKind kind) {
    return kind == OfficialDayKind::Work ? QStringLiteral("work") : QStringLiteral("rest");
}

} // namespace

// Stops at the first fault and describes it in error, if given. The year is built in a local value
// and returned only after its last entry passes, so a caller never sees half a year.
std::optional<std::pair<int, HolidayTable::Year>> HolidayTable::readYear(const QJsonObject& answer,
                                                                         QString* error) {
    const QJsonValue regionValue = answer.value(QStringLiteral("region"));
    if (!regionValue.isString() || regionValue.toString() != region) {
        fail(error, QStringLiteral("region must be \"%1\"").arg(region));
        return std::nullopt;
    }
    const QJsonValue yearValue = answer.value(QStringLiteral("year"));
    const double y = yearValue.toDouble();
    // A missing or non-numeric year reads as 0 and fails here, as does 2025.5. The range is tested
    // before the cast below because converting a double that does not fit an int is undefined.
    if (!yearValue.isDouble() || std::trunc(y) != y || y < firstYear || y > lastYear) {
        fail(error, QStringLiteral("year must be a whole number from %1 to %2").arg(firstYear).arg(lastYear));
        return std::nullopt;
    }
    const int year = int(y);
    const QJsonValue publishedValue = answer.value(QStringLiteral("published"));
    if (!publishedValue.isBool()) {
        fail(error, QStringLiteral("%1: published must be true or false").arg(year));
        return std::nullopt;
    }
    const QJsonValue daysValue = answer.value(QStringLiteral("days"));
    if (!daysValue.isArray()) {
        fail(error, QStringLiteral("%1: days must be a list").arg(year));
        return std::nullopt;
    }
    Year result;
    result.published = publishedValue.toBool();
    const QJsonArray days = daysValue.toArray();
    // An unpublished year must be empty, so listed days cannot be silently ignored by the queries,
    // which skip unpublished years.
    if (!result.published && !days.isEmpty()) {
        fail(error, QStringLiteral("%1: a year that is not published lists no days").arg(year));
        return std::nullopt;
    }
    for (qsizetype i = 0; i < days.size(); ++i) {
        // Prefix for the messages below, counted from 0: a bad kind in the fourth entry of 2025
        // reads "2025: days[3].kind must be ...".
        const QString where = QStringLiteral("%1: days[%2]").arg(year).arg(i);
        if (!days.at(i).isObject()) {
            fail(error, where + QStringLiteral(" must be an object {date, kind, name}"));
            return std::nullopt;
        }
        const QJsonObject d = days.at(i).toObject();
        const QJsonValue dateValue = d.value(QStringLiteral("date"));
        const QDate date = dateValue.isString() ? parseDate(dateValue.toString()) : QDate();
        if (!date.isValid()) {
            fail(error, where + QStringLiteral(".date must be a date written YYYY-MM-DD"));
            return std::nullopt;
        }
        // Lookups go first by the date's own year, so an entry filed under another year would
        // never be found.
        if (date.year() != year) {
            fail(error,
                 where + QStringLiteral(".date %1 is not in %2").arg(date.toString(Qt::ISODate)).arg(year));
            return std::nullopt;
        }
        // A missing or non-string kind becomes an empty text and is refused by the last branch.
        const QString kindValue = d.value(QStringLiteral("kind")).toString();
        Day day;
        if (kindValue == u"rest")
            day.kind = OfficialDayKind::Rest;
        else if (kindValue == u"work")
            day.kind = OfficialDayKind::Work;
        else {
            fail(error, where + QStringLiteral(".kind must be \"rest\" or \"work\""));
            return std::nullopt;
        }
        // A make-up working day on a weekday would be an ordinary day: a
        // typo in the date, which must not pass unnoticed.
        if (day.kind == OfficialDayKind::Work && !isWeekend(date)) {
            fail(error,
                 where + QStringLiteral(": %1 is a weekday, a \"work\" day falls on a Saturday or Sunday")
                             .arg(date.toString(Qt::ISODate)));
            return std::nullopt;
        }
        const QJsonValue nameValue = d.value(QStringLiteral("name"));
        day.name = nameValue.toString();
        // The limit applies to the untrimmed name and counts UTF-16 units, so a character outside
        // the basic plane takes two of the 32.
        if (!nameValue.isString() || day.name.trimmed().isEmpty() || day.name.size() > maxNameChars ||
            hasControl(day.name) || !day.name.isValidUtf16()) {
            fail(error,
                 where + QStringLiteral(".name must be a text of 1 to %1 characters").arg(maxNameChars));
            return std::nullopt;
        }
        // Inserting into the map would overwrite the earlier entry without notice, so a repeated
        // date is refused even when both entries agree.
        if (result.days.contains(date)) {
            fail(error, where + QStringLiteral(": %1 is listed twice").arg(date.toString(Qt::ISODate)));
            return std::nullopt;
        }
        result.days.insert(date, day);
    }
    return std::pair{year, result};
}

HolidayTable HolidayTable::builtIn() {
    // The resource never changes while the program runs: read it once.
    static const HolidayTable table = []() {
        QFile file(QStringLiteral(":/holidays/cn.json"));
        QString error;
        if (!file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else if (std::optional<HolidayTable> read = fromJson(file.readAll(), &error))
            return *read;
        // The tests read the same resource, so this is a build fault.
        qWarning().noquote() << QStringLiteral("[holidays] the built-in table is unusable: %1").arg(error);
        // A failed read is kept for the rest of the run like a good one. With an empty table every
        // valid date follows the Monday to Friday rule.
        return HolidayTable();
    }();
    return table;
}

// All or nothing: one bad year refuses the whole file.
std::optional<HolidayTable> HolidayTable::fromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        fail(error, QStringLiteral("not a JSON object: %1").arg(parseError.errorString()));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("region")).isString() ||
        o.value(QStringLiteral("region")).toString() != region) {
        fail(error, QStringLiteral("region must be \"%1\"").arg(region));
        return std::nullopt;
    }
    if (!o.value(QStringLiteral("years")).isArray()) {
        fail(error, QStringLiteral("years must be a list"));
        return std::nullopt;
    }
    HolidayTable table;
    const QJsonArray years = o.value(QStringLiteral("years")).toArray();
    for (qsizetype i = 0; i < years.size(); ++i) {
        if (!years.at(i).isObject()) {
            fail(error, QStringLiteral("years[%1] must be an object").arg(i));
            return std::nullopt;
        }
        // readYear insists on a region, so the file's own is filled in on this copy. A year that
        // names a region keeps it and is checked against it.
        QJsonObject year = years.at(i).toObject();
        // The file names its region once, at the top.
        if (!year.contains(QStringLiteral("region")))
            year.insert(QStringLiteral("region"), QString(region));
        QString yearError;
        std::optional<std::pair<int, Year>> read = readYear(year, &yearError);
        if (!read) {
            // Adds the position in the file to the year's own message, as in "years[1]: 2025: days
            // must be a list".
            fail(error, QStringLiteral("years[%1]: %2").arg(i).arg(yearError));
            return std::nullopt;
        }
        if (table.years_.contains(read->first)) {
            fail(error, QStringLiteral("years[%1]: %2 is listed twice").arg(i).arg(read->first));
            return std::nullopt;
        }
        table.years_.insert(read->first, read->second);
    }
    return table;
}

// True means the answer was well formed, not that the table changed.
bool HolidayTable::mergeYear(const QJsonObject& answer, QString* error) {
    std::optional<std::pair<int, Year>> read = readYear(answer, error);
    if (!read)
        return false;
    const auto [year, data] = *read;
    // "Not published yet" from a source that lags behind must not undo an
    // announcement already known.
    if (!data.published && isPublished(year))
        return true;
    // Replaces the whole year, so days absent from the new answer are gone. An unpublished year
    // not known as published is stored too, and years() then lists it.
    years_.insert(year, data);
    return true;
}

QJsonObject HolidayTable::yearToJson(int year) const {
    // A year the table lacks yields a default entry, written as unpublished with no days.
    const Year data = years_.value(year);
    QJsonArray days;
    for (auto it = data.days.constBegin(); it != data.days.constEnd(); ++it) {
        days.append(QJsonObject{{QStringLiteral("date"), it.key().toString(Qt::ISODate)},
                                {QStringLiteral("kind"), kindText(it.value().kind)},
                                {QStringLiteral("name"), it.value().name}});
    }
    return QJsonObject{{QStringLiteral("region"), QString(region)},
                       {QStringLiteral("year"), year},
                       {QStringLiteral("published"), data.published},
                       {QStringLiteral("days"), days}};
}

QJsonObject HolidayTable::toJson() const {
    QJsonArray years;
    for (auto it = years_.constBegin(); it != years_.constEnd(); ++it) {
        QJsonObject year = yearToJson(it.key());
        // The region stands once at the top of the file; fromJson puts it back into each year.
        year.remove(QStringLiteral("region"));
        years.append(year);
    }
    return QJsonObject{{QStringLiteral("region"), QString(region)}, {QStringLiteral("years"), years}};
}

bool HolidayTable::isPublished(int year) const {
    const auto it = years_.constFind(year);
    return it != years_.constEnd() && it->published;
}

OfficialDayKind HolidayTable::kindOf(const QDate& date) const {
    const auto year = years_.constFind(date.year());
    if (!date.isValid() || year == years_.constEnd() || !year->published)
        return OfficialDayKind::Ordinary;
    // A date not listed yields a default Day, whose kind is Ordinary.
    return year->days.value(date).kind;
}

QString HolidayTable::nameOf(const QDate& date) const {
    const auto year = years_.constFind(date.year());
    if (!date.isValid() || year == years_.constEnd() || !year->published)
        return {};
    return year->days.value(date).name;
}

// The official list decides first, the weekday only when it is silent. With Sunday 2025-01-26
// listed as "work" and Tuesday 2025-01-28 as "rest", the first gives true and the second false.
bool HolidayTable::isOfficialWorkday(const QDate& date) const {
    switch (kindOf(date)) {
    case OfficialDayKind::Rest:
        return false;
    case OfficialDayKind::Work:
        return true;
    case OfficialDayKind::Ordinary:
        break;
    }
    // An invalid date arrives here as Ordinary and would pass as a weekday without the validity
    // check.
    return date.isValid() && !isWeekend(date);
}

QList<int> HolidayTable::years() const {
    // The map keeps its keys sorted, so the years come out ascending, unpublished ones included.
    return years_.keys();
}

} // namespace brimbell
