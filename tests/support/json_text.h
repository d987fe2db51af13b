// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace brimbell::test {

// JSON written in the test as text, and values shown as compact text for
// comparisons and failure messages.
inline QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
inline QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
inline QJsonArray jsonList(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).array();
}
inline QJsonArray jsonList(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).array();
}
inline QString compact(const QJsonValue& v) {
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

} // namespace brimbell::test
