// SPDX-License-Identifier: MIT
#include "ui/core/utilities.h"

#include <QStringList>
#include <optional>

namespace brimbell {

namespace {

QString twoDigits(int n) {
    return n >= 10 ? QString::number(n) : u'0' + QString::number(n);
}

// One component as a plain number: ASCII digits only (blanks around them
// allowed), leading zeros dropped; a missing or empty component is 0.
// Anything else ("inf", "1e3", "-1", "rc") has no value and compares equal.
// Kept as digits, so a component of any length compares exactly.
std::optional<QString> componentValue(const QStringList& parts, qsizetype i) {
    if (i >= parts.size())
        return QStringLiteral("0");
    const QString text = parts.at(i).trimmed();
    if (text.isEmpty())
        return QStringLiteral("0");
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    qsizetype lead = 0;
    while (lead + 1 < text.size() && text.at(lead) == u'0')
        ++lead;
    return text.mid(lead);
}

// -1, 0 or 1 for two components from componentValue.
int compareDigits(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = QString::compare(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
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
        if (const int c = compareDigits(*va, *vb); c != 0)
            return c;
    }
    for (qsizetype i = pa.size(); i < pb.size(); ++i) {
        const auto vb = componentValue(pb, i);
        if (vb && *vb != QLatin1String("0"))
            return -1;
    }
    return 0;
}

} // namespace brimbell
