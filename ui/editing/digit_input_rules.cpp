// SPDX-License-Identifier: MIT
#include "ui/editing/digit_input_rules.h"

#include "ui/alarms/alarm_record.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace brimbell {

namespace {

// Full-width digits (as an input method types them) read as ASCII ones.
QString asciiDigits(QString text) {
    for (QChar& c : text) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
    }
    return text;
}

// A plain decimal number: optional sign, digits, optional fraction. No
// exponents, hex or "Infinity": a time is typed, not computed.
std::optional<double> readNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString twoDigits(int v) {
    return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v);
}

// A part of a lone character reads as tens: "1" -> "10", "" -> "00".
QString keyPart(const QString& part) {
    if (part.isEmpty())
        return QStringLiteral("00");
    if (part.size() == 1 && part[0].isDigit() && part[0].unicode() < 128)
        return part + QLatin1Char('0');
    return part;
}

} // namespace

DigitInputRules::KeyResult DigitInputRules::keyPress(const QString& text, int position, int digit) {
    QString t = cutBlanks(text);
    t.remove(QLatin1Char(':'));
    t.remove(QChar(0xFF1A)); // a full-width colon typed by hand
    const int pos = qBound(0, position, 3);
    const QChar d(u'0' + qBound(0, digit, 9));
    if (pos < t.size())
        t[pos] = d;
    else
        t.append(d);
    t = t.left(4);
    KeyResult r;
    r.text = keyPart(t.left(2)) + QLatin1Char(':') + keyPart(t.mid(2));
    r.position = (pos + 1) % 4;
    return r;
}

QString DigitInputRules::validate(const QString& input) {
    QString text = asciiDigits(input).trimmed();
    const qsizetype fullWidth = text.indexOf(QChar(0xFF1A));
    if (fullWidth >= 0)
        text.replace(fullWidth, 1, QLatin1Char(':'));
    QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        const std::optional<double> n = readNumber(text);
        if (text.size() == 4 && n && *n != 0)
            parts = {text.left(2), text.mid(2)};
        else
            return zeroTime();
    }
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::optional<double> n = readNumber(parts[i]);
        if (!n)
            continue; // not a number: counts as 0
        // A negative or fractional hour or minute is no time at all.
        if (*n < 0 || std::floor(*n) != *n)
            return zeroTime();
        const double limit = i == 0 ? 24 : 60;
        values[i] = *n >= limit ? 0 : int(*n);
    }
    return twoDigits(values[0]) + QLatin1Char(':') + twoDigits(values[1]);
}

QString DigitInputRules::cutBlanks(const QString& text) {
    return text.trimmed();
}

QStringList DigitInputRules::timeTexts(const QJsonValue& list) {
    QStringList out;
    // A lone time kept as text instead of a list is still that time.
    if (list.isString() && !list.toString().trimmed().isEmpty())
        return {list.toString()};
    const QJsonArray array = list.toArray();
    for (const QJsonValue& v : array) {
        if (v.isString())
            out.append(v.toString());
        else if (v.isDouble())
            out.append(AlarmRecord::scalarText(v));
    }
    if (out.isEmpty())
        out.append(zeroTime());
    return out;
}

} // namespace brimbell
