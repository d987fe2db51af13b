// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace brimbell::test {

// "yyyy-MM-dd HH:mm:ss[.zzz]" local time in milliseconds since the epoch.
inline qint64 at(const QString& text) {
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The whole text has to fit a format, so the more exact ones come first; "07:08" fails both
    // formats with seconds and is read by the last one, with seconds and milliseconds zero.
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    Q_ASSERT_X(dt.isValid(), "at", qPrintable(text));
    return dt.toMSecsSinceEpoch();
}

inline QDateTime local(const QString& text) {
    return QDateTime::fromMSecsSinceEpoch(at(text));
}

// Always written with milliseconds, so a time read by at() as "07:08" comes back as
// "07:08:00.000".
inline QString stamp(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace brimbell::test
