// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace brimbell {

enum class OfficialDayKind { Ordinary, Rest, Work };

// Mainland China's official rest and working days, year by year, as the
// State Council announces them. A year lists the official rest days that
// fall on a weekday ("rest", with the holiday's name) and the make-up working
// days that fall on a weekend ("work"); every other day is Monday to Friday
// as usual. A "rest" day on a weekend is taken too (it changes nothing but
// its name). A year's list holds only dates of that calendar year, so a
// make-up day of the next year's holiday that falls in late December sits in
// the earlier year.
//
// The same reader checks the built-in table, the service's answers and the
// service operator's file.
class HolidayTable {
public:
    // The one region the table knows.
    static constexpr QLatin1StringView region{"cn"};
    static constexpr int firstYear = 1900;
    static constexpr int lastYear = 2100;
    static constexpr int maxNameChars = 32;

    // The table shipped with the program (the JSON above, compiled in as a Qt resource).
    static HolidayTable builtIn();
    // A whole file: {"region": "cn", "years": [one year each, as mergeYear takes it]}.
    // Every year is checked; a year listed twice is refused.
    static std::optional<HolidayTable> fromJson(const QByteArray& json, QString* error = nullptr);

    // One year as the service answers it: {region, year, published, days:[{date,kind,name}]}.
    // Checks every field; on bad input returns false, sets *error, changes nothing.
    // A published answer replaces that year; an unpublished one never replaces a published year.
    bool mergeYear(const QJsonObject& answer, QString* error = nullptr);
    QJsonObject yearToJson(int year) const; // same shape as the service answer (for caching)
    // The whole table in the file shape fromJson reads.
    QJsonObject toJson() const;
    bool isPublished(int year) const;
    OfficialDayKind kindOf(const QDate& date) const;
    QString nameOf(const QDate& date) const;
    // Mon–Fri unless an official rest day, plus the official make-up working days;
    // a year that is not published counts Mon–Fri.
    bool isOfficialWorkday(const QDate& date) const;
    QList<int> years() const;

    friend bool operator==(const HolidayTable&, const HolidayTable&) = default;

private:
    struct Day {
        OfficialDayKind kind = OfficialDayKind::Ordinary;
        QString name;
        friend bool operator==(const Day&, const Day&) = default;
    };
    struct Year {
        bool published = false;
        QMap<QDate, Day> days;
        friend bool operator==(const Year&, const Year&) = default;
    };
    static std::optional<std::pair<int, Year>> readYear(const QJsonObject& answer, QString* error);

    QMap<int, Year> years_;
};

} // namespace brimbell
