// SPDX-License-Identifier: MIT
#include "ui/editing/working_copy.h"

namespace brimbell {

// Keeps the content as one JSON object and signals only after a real change is stored. Listeners
// thus read the new state, and one that writes the same value back ends the exchange instead of
// looping.
WorkingCopy::WorkingCopy(const QJsonObject& content, QObject* parent) : QObject(parent), data_(content) {}

void WorkingCopy::set(const QString& key, const QJsonValue& value) {
    if (value.isUndefined()) {
        if (!data_.contains(key))
            return;
        data_.remove(key);
    } else {
        if (data_.contains(key) && data_.value(key) == value)
            return;
        data_.insert(key, value);
    }
    Q_EMIT changed(key);
}

void WorkingCopy::reset(const QJsonObject& content) {
    if (content == data_)
        return;
    data_ = content;
    Q_EMIT changed(QString());
}

} // namespace brimbell
