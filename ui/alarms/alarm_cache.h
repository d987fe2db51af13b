// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brimbell {

class EventBus;
class LocalStorage;

// The per-account copy of each category's records in local storage, under
// "<account>_alarmData_<category>" ("null" for the account part when nobody
// is signed in), each a JSON list of records with content as an object.
//
// Readers get a decoded copy that is dropped whenever local storage reports
// a write of its key, so every read sees the latest write without decoding
// the texts again on each of the scheduler's passes.
class LocalAlarmCache : public QObject {
    Q_OBJECT
public:
    // One decoded list, shared by the readers of a pass until the next write
    // of its key. records holds each entry as an object (entries that are not
    // objects appear as empty objects, so indexes match the list).
    struct Snapshot {
        QJsonArray list;
        QList<QJsonObject> records;
    };

    LocalAlarmCache(LocalStorage& storage, EventBus& bus, QObject* parent = nullptr);

    QString getCfgKey(const QString& category) const;
    // Replaces the category's stored list. False when storage refused it.
    bool saveData(const QJsonArray& list, const QString& category);
    // The stored list, or nothing when the key is missing or does not decode
    // to a list.
    std::optional<QJsonArray> getData(const QString& category) const;
    // The first record of "0".."3", "100", "101" (in this order) whose id
    // equals id loosely (7 finds "7").
    std::optional<QJsonObject> getAlarmById(const QJsonValue& id) const;
    // The stored lists of the four groups, in order, leaving out missing ones.
    QList<QJsonArray> getAllAlarm() const;
    // Subscribes the two patch events; a second call does nothing.
    void init();

    // The decoded list of a category, or null when it holds no records.
    std::shared_ptr<const Snapshot> snapshot(const QString& category) const;

Q_SIGNALS:
    // A stored list (or the account naming them) was written.
    void changed();

private:
    void onStorageChanged(const QString& key);
    void patchRecord(const QJsonValue& payload,
                     const std::function<void(QJsonObject& record, const QJsonObject& patch)>& apply);
    void patchByOnChanged(const QJsonValue& payload);
    void patchByCountDown(const QJsonValue& payload);
    static QString categoryOf(const QJsonObject& payload);

    LocalStorage& storage_;
    EventBus& bus_;
    bool inited_ = false;
    // Decoded lists by storage key; a null entry remembers "nothing stored".
    mutable QHash<QString, std::shared_ptr<const Snapshot>> decoded_;
    mutable std::optional<QString> account_;
};

} // namespace brimbell
