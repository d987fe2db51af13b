// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace brimbell {

// Values of the content field "type".
namespace AlarmKind {
inline const QString day = QStringLiteral("day");
inline const QString week = QStringLiteral("week");
inline const QString month = QStringLiteral("month");
inline const QString year = QStringLiteral("year");
inline const QString halfOrOne = QStringLiteral("halfOrOne");
inline const QString countDown = QStringLiteral("countDown");
inline const QString calendar = QStringLiteral("calendar");
inline const QString course = QStringLiteral("course");
inline const QString pomodoro = QStringLiteral("pomodoro");
} // namespace AlarmKind

// Helpers over the alarm record as it travels: a JSON object whose "content"
// is compact JSON text on the wire and an object everywhere in memory. Records
// come from the service, so every reader here checks types and never assumes
// a field is present.
namespace AlarmRecord {
// "0".."3": the four user groups, in tab order.
const QStringList& groupCategories();
// The categories the scheduler and the lookup by id cover, in order:
// "0", "1", "2", "3", "100", "101". The pomodoro record ("102") is outside.
const QStringList& scheduledCategories();
inline QString calendarCategory() {
    return QStringLiteral("100");
}
inline QString courseCategory() {
    return QStringLiteral("101");
}
inline QString pomodoroCategory() {
    return QStringLiteral("102");
}

// on_state is on when it is the number 1 or the text "1".
bool isOnState(const QJsonValue& onState);
inline bool isOn(const QJsonObject& record) {
    return isOnState(record.value(QLatin1String("on_state")));
}

// The decoded content object; an empty object when content is missing,
// still text, or anything else.
bool hasObjectContent(const QJsonObject& record);
QJsonObject content(const QJsonObject& record);
// The content's "type" when it is a text, else the empty text.
QString kind(const QJsonObject& record);

// Loose comparison as the ids, sound ids and day lists need it: values of
// the same type compare by value, and a number equals a text that reads
// as exactly that number ("7" == 7, " 7" == 7). Empty texts, booleans,
// null and containers never equal a number.
bool looseEquals(const QJsonValue& a, const QJsonValue& b);
// Same type and same value (7 != "7").
bool exactEquals(const QJsonValue& a, const QJsonValue& b);
// Whether list holds a member loosely equal to number.
bool looseContains(const QJsonValue& list, double number);

// A scalar as text the way it is shown in log lines and keys: texts as
// they are, integral numbers without a fraction, null/absent empty.
QString scalarText(const QJsonValue& value);
// A number, or a text that reads as a finite number (blanks allowed);
// nothing otherwise.
std::optional<double> numberOf(const QJsonValue& value);
inline QString idText(const QJsonObject& record) {
    return scalarText(record.value(QLatin1String("id")));
}
// The content's name when it is a text, else empty.
QString name(const QJsonObject& record);

// The content object as compact UTF-8 JSON text.
QString encodeContent(const QJsonObject& content);
// A deep copy of the record whose object content is encoded as text, as
// it is sent to the service. Text content is sent as it is.
QJsonObject toWire(const QJsonObject& record);
// A received row with its content decoded into an object. Content text
// that does not decode to an object stays text, and "..parse err" is
// logged with the reason.
QJsonObject decodeRow(const QJsonObject& row);
QJsonArray decodeRows(const QJsonArray& rows);

// Parses JSON text holding an object; false (and error set) otherwise.
bool parseObject(const QString& text, QJsonObject* out, QString* error = nullptr);

// Time of day "HH:mm" and date "yyyy-MM-dd" of a local date-time.
QString timeOfDay(const QDateTime& local);
QString dateText(const QDate& date);
} // namespace AlarmRecord

} // namespace brimbell
