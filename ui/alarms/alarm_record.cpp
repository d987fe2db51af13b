// SPDX-License-Identifier: MIT
#include "ui/alarms/alarm_record.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <cmath>

namespace brimbell {

namespace {

// A text that reads as a number, the way the service's loosely typed ids and
// day numbers are compared: surrounding blanks allowed, nothing else.
bool textAsNumber(const QString& text, double* out) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

} // namespace

// The order carries meaning: group tab names are looked up by position in this list, and the
// stored groups are returned in this sequence.
const QStringList& AlarmRecord::groupCategories() {
    static const QStringList list{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("3")};
    return list;
}

// The four groups come first, so a search by id through this list prefers a record in a group over
// one in "100" or "101".
const QStringList& AlarmRecord::scheduledCategories() {
    static const QStringList list{QStringLiteral("0"), QStringLiteral("1"),   QStringLiteral("2"),
                                  QStringLiteral("3"), QStringLiteral("100"), QStringLiteral("101")};
    return list;
}

// Only the number 1 and the exact text "1" mean on. A boolean true, " 1" and a missing value all
// count as off.
bool AlarmRecord::isOnState(const QJsonValue& onState) {
    if (onState.isDouble())
        return onState.toDouble() == 1.0;
    if (onState.isString())
        return onState.toString() == QLatin1String("1");
    return false;
}

bool AlarmRecord::hasObjectContent(const QJsonObject& record) {
    return record.value(QLatin1String("content")).isObject();
}

// Gives an empty object when content is missing or still undecoded text, so callers can read
// fields without checking. Use hasObjectContent where that difference matters.
QJsonObject AlarmRecord::content(const QJsonObject& record) {
    return record.value(QLatin1String("content")).toObject();
}

// An empty result covers undecoded content as well as a missing or non-text type, and so matches
// no named kind.
QString AlarmRecord::kind(const QJsonObject& record) {
    const QJsonValue content = record.value(QLatin1String("content"));
    if (!content.isObject())
        return {};
    const QJsonValue type = content.toObject().value(QLatin1String("type"));
    return type.isString() ? type.toString() : QString();
}

// Numbers and texts are compared by value across types, but two texts are compared as written. So
// 7 equals both "7" and "07", while "7" and "07" differ; the relation cannot be used to group or
// hash values. Nulls, lists and objects equal nothing, not even themselves.
bool AlarmRecord::looseEquals(const QJsonValue& a, const QJsonValue& b) {
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    if (a.isString() && b.isString())
        return a.toString() == b.toString();
    if (a.isDouble() && b.isString()) {
        double v = 0;
        return textAsNumber(b.toString(), &v) && v == a.toDouble();
    }
    if (a.isString() && b.isDouble()) {
        double v = 0;
        return textAsNumber(a.toString(), &v) && v == b.toDouble();
    }
    if (a.isBool() && b.isBool())
        return a.toBool() == b.toBool();
    return false;
}

bool AlarmRecord::exactEquals(const QJsonValue& a, const QJsonValue& b) {
    // Without this test two missing fields would compare equal, and a patch without an id would
    // hit the first record lacking one.
    if (a.isUndefined() || b.isUndefined())
        return false;
    return a == b;
}

// Members may be numbers or texts: ["1", 3] contains 1. A lone number instead of a list contains
// nothing.
bool AlarmRecord::looseContains(const QJsonValue& list, double number) {
    if (!list.isArray())
        return false;
    const QJsonValue wanted(number);
    for (const QJsonValue& member : list.toArray()) {
        if (looseEquals(member, wanted))
            return true;
    }
    return false;
}

// Reads numbers and numeric texts, so " 5 " gives 5. Booleans, null, empty text and non-finite
// values give nothing rather than 0, which keeps a real zero distinguishable.
std::optional<double> AlarmRecord::numberOf(const QJsonValue& value) {
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

QString AlarmRecord::scalarText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are printed as integers, because the shortest 'g' form would turn 1000000
        // into "1e+06". The limit is 2^53, below which a double holds every whole number exactly,
        // and it also keeps the cast to qint64 in range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        // The shortest text that reads back as the same double, so 0.1 stays "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
    case QJsonValue::Object:
        // Lists and objects become compact JSON, so callers that want plain values only must test
        // the type themselves.
        return QString::fromUtf8(value.isArray()
                                     ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        // A missing value gives an empty text, unlike null, which gives "null".
        break;
    }
    return {};
}

QString AlarmRecord::name(const QJsonObject& record) {
    const QJsonValue value = content(record).value(QLatin1String("name"));
    return value.isString() ? value.toString() : QString();
}

QString AlarmRecord::encodeContent(const QJsonObject& content) {
    return QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

// The counterpart of decodeRow: decoded content is packed back into text, and the other fields are
// left alone. Content that is already text passes through unchanged, so it is not encoded twice.
QJsonObject AlarmRecord::toWire(const QJsonObject& record) {
    QJsonObject wire = record;
    const QJsonValue content = record.value(QLatin1String("content"));
    if (content.isObject())
        wire.insert(QLatin1String("content"), encodeContent(content.toObject()));
    return wire;
}

// *out is written only on success, and `error` may be null. Valid JSON that is a list is refused
// too, as content has to be an object.
bool AlarmRecord::parseObject(const QString& text, QJsonObject* out, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The offset counts bytes of the UTF-8 form, so with Chinese text before the error it is
        // larger than the character position.
        if (error)
            *error =
                parseError.errorString() % QStringLiteral(" at offset ") % QString::number(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("content is not a JSON object");
        return false;
    }
    *out = doc.object();
    return true;
}

// Returns the row with its content text replaced by the decoded object. A row whose content is
// already an object comes back as it is, so decoding twice does no harm.
QJsonObject AlarmRecord::decodeRow(const QJsonObject& row) {
    const QJsonValue content = row.value(QLatin1String("content"));
    if (!content.isString())
        return row;
    QJsonObject decoded;
    QString error;
    // A row that cannot be decoded is kept with its original text instead of being dropped; kind
    // then reports it as empty.
    if (!parseObject(content.toString(), &decoded, &error)) {
        qWarning().noquote() << "..parse err" << error;
        return row;
    }
    QJsonObject out = row;
    out.insert(QLatin1String("content"), decoded);
    return out;
}

QJsonArray AlarmRecord::decodeRows(const QJsonArray& rows) {
    QJsonArray out;
    // Entries that are not objects are copied through, so the result has the same length and order
    // as the input.
    for (const QJsonValue& row : rows)
        out.append(row.isObject() ? QJsonValue(decodeRow(row.toObject())) : row);
    return out;
}

// Reads the clock time the QDateTime already carries, without converting zones, and drops the
// seconds: 8:05:59 gives "08:05".
QString AlarmRecord::timeOfDay(const QDateTime& local) {
    const QTime t = local.time();
    return QStringLiteral("%1:%2")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// Padding every part to a fixed width makes text order match date order for four-digit years: 5
// March 2024 gives "2024-03-05".
QString AlarmRecord::dateText(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace brimbell
