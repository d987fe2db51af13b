// SPDX-License-Identifier: MIT
#include "ui/core/utilities.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace brimbell {

namespace {

QString twoDigits(int n) {
    return n >= 10 ? QString::number(n) : u'0' + QString::number(n);
}

// The numeric value of one component, as a script's Number() would read it:
// blanks around it are allowed, an empty component is 0, anything else that
// is not a number has no value.
std::optional<double> componentValue(const QStringList& parts, qsizetype i) {
    if (i >= parts.size())
        return 0.0;
    const QString text = parts.at(i).trimmed();
    if (text.isEmpty())
        return 0.0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || std::isnan(value))
        return std::nullopt;
    return value;
}

} // namespace

QString Utilities::getHourMinStr(int hour, int minute) {
    return twoDigits(hour) + u':' + twoDigits(minute);
}

int Utilities::compareVersion(const QString& a, const QString& b) {
    if (a == b)
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    const QStringList pa = a.split(u'.');
    const QStringList pb = b.split(u'.');
    for (qsizetype i = 0; i < pa.size(); ++i) {
        const auto va = componentValue(pa, i);
        const auto vb = componentValue(pb, i);
        if (!va || !vb)
            continue;
        if (*va > *vb)
            return 1;
        if (*va < *vb)
            return -1;
    }
    for (qsizetype i = pa.size(); i < pb.size(); ++i) {
        const auto vb = componentValue(pb, i);
        if (vb && *vb > 0)
            return -1;
    }
    return 0;
}

} // namespace brimbell
