// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace brimbell {

// The alarm content an editor works on. Every row of the form (pickers,
// time list, check boxes, the more-options section) writes straight into it,
// and the rows that depend on other fields (the "一次" row, the day picker
// of a month-end alarm) watch it.
class WorkingCopy : public QObject {
    Q_OBJECT
public:
    explicit WorkingCopy(const QJsonObject& content = {}, QObject* parent = nullptr);

    const QJsonObject& data() const { return data_; }
    QJsonValue value(const QString& key) const { return data_.value(key); }
    bool contains(const QString& key) const { return data_.contains(key); }

    // Sets one field; an undefined value removes it. Emits changed when the
    // content really changed.
    void set(const QString& key, const QJsonValue& value);
    // Replaces the whole content (the save step's own changes); emits
    // changed with an empty key.
    void reset(const QJsonObject& content);

Q_SIGNALS:
    void changed(const QString& key);

private:
    QJsonObject data_;
};

} // namespace brimbell
