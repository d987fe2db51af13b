// SPDX-License-Identifier: MIT
#include "ui/alarms/alarm_cache.h"

#include "ui/alarms/alarm_record.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

namespace brimbell {

namespace {

// Keeps alarm lists in local storage as JSON text and serves decoded copies from memory. A read
// turns the category into a key, then takes the cached snapshot or decodes the stored text. The
// storage's change signal drops the matching snapshot and, when the account key was written, the
// remembered account. Events from the bus patch single records by reading the whole list, changing
// one entry and saving the list again, so they go through the same invalidation as any other
// write.
const QString accountKey = QStringLiteral("loginAccount");

// Missing text, broken JSON and JSON that is not a list all give null, so callers cannot tell them
// apart. An empty list is a real snapshot with no records.
std::shared_ptr<const LocalAlarmCache::Snapshot> decodeSnapshot(const std::optional<QString>& text) {
    if (!text)
        return nullptr;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return nullptr;
    auto snap = std::make_shared<LocalAlarmCache::Snapshot>();
    snap->list = doc.array();
    snap->records.reserve(snap->list.size());
    // One object is appended for every entry, whatever its type, because getAlarmById uses the
    // same index for both lists.
    for (const QJsonValue& item : std::as_const(snap->list))
        snap->records.append(item.toObject());
    return snap;
}

} // namespace

LocalAlarmCache::LocalAlarmCache(LocalStorage& storage, EventBus& bus, QObject* parent)
    : QObject(parent), storage_(storage), bus_(bus) {
    connect(&storage_, &LocalStorage::changed, this, &LocalAlarmCache::onStorageChanged);
}

void LocalAlarmCache::onStorageChanged(const QString& key) {
    // Only the account name is forgotten. Snapshots of the former account can stay, since their
    // keys carry its name and are not looked up under the new one.
    if (key == accountKey)
        account_.reset();
    decoded_.remove(key);
    // Any account's alarm list counts here, not just that of the current one.
    if (key == accountKey || key.contains(QLatin1String("_alarmData_")))
        Q_EMIT changed();
}

QString LocalAlarmCache::getCfgKey(const QString& category) const {
    // The account is read once and then kept until its key is reported as written, as this runs on
    // every read and save.
    if (!account_) {
        // An empty stored account is nobody signed in, like a missing one.
        const QString stored = storage_.value(accountKey);
        account_ = stored.isEmpty() ? QStringLiteral("null") : stored;
    }
    return *account_ % QStringLiteral("_alarmData_") % category;
}

bool LocalAlarmCache::saveData(const QJsonArray& list, const QString& category) {
    const QString key = getCfgKey(category);
    const bool ok = storage_.set(key, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    // Storage reports the write too; dropping the copy here keeps readers
    // right even if it did not.
    decoded_.remove(key);
    if (!ok)
        qWarning().noquote() << "[alarmCache] could not store" << key;
    return ok;
}

std::shared_ptr<const LocalAlarmCache::Snapshot> LocalAlarmCache::snapshot(const QString& category) const {
    const QString key = getCfgKey(category);
    // The iterator separates a remembered null from a key not yet looked up; a plain value() would
    // return null for both and decode again each time.
    auto it = decoded_.constFind(key);
    if (it != decoded_.constEnd())
        return it.value();
    auto snap = decodeSnapshot(storage_.get(key));
    decoded_.insert(key, snap);
    return snap;
}

std::optional<QJsonArray> LocalAlarmCache::getData(const QString& category) const {
    const auto snap = snapshot(category);
    if (!snap)
        return std::nullopt;
    return snap->list;
}

// The category order decides between equal ids: if both "0" and "2" hold id 7, the record of "0"
// is returned.
std::optional<QJsonObject> LocalAlarmCache::getAlarmById(const QJsonValue& id) const {
    for (const QString& category : AlarmRecord::scheduledCategories()) {
        const auto snap = snapshot(category);
        if (!snap)
            continue;
        for (qsizetype i = 0; i < snap->list.size(); ++i) {
            if (!snap->list.at(i).isObject())
                continue;
            const QJsonObject& record = snap->records.at(i);
            if (AlarmRecord::looseEquals(record.value(QLatin1String("id")), id))
                return record;
        }
    }
    return std::nullopt;
}

// A position in the result does not tell the category: when "1" is missing, the second list is
// that of "2".
QList<QJsonArray> LocalAlarmCache::getAllAlarm() const {
    QList<QJsonArray> lists;
    for (const QString& category : AlarmRecord::groupCategories()) {
        if (const auto list = getData(category))
            lists.append(*list);
    }
    return lists;
}

void LocalAlarmCache::init() {
    // A second registration would apply each patch event twice.
    if (inited_)
        return;
    inited_ = true;
    bus_.on(Event_updateLocalDataByOnChanged,
            [this](const QJsonValue& payload) { patchByOnChanged(payload); });
    bus_.on(Event_updateLocalDataByCountDown,
            [this](const QJsonValue& payload) { patchByCountDown(payload); });
}

QString LocalAlarmCache::categoryOf(const QJsonObject& payload) {
    const QJsonValue category = payload.value(QLatin1String("category"));
    if (category.isString())
        return category.toString();
    // A number is turned into the key's text form, so 2 becomes "2". Other types give an empty
    // text, which makes patchRecord stop.
    if (category.isDouble())
        return AlarmRecord::scalarText(category);
    return {};
}

// The shared path of both patch events: find the record, copy on_state if the payload has it, let
// `apply` change the rest, then save. Nothing is written when the payload is no object, names no
// category or the category has no decodable list.
void LocalAlarmCache::patchRecord(
    const QJsonValue& payload,
    const std::function<void(QJsonObject& record, const QJsonObject& patch)>& apply) {
    if (!payload.isObject())
        return;
    const QJsonObject patch = payload.toObject();
    const QString category = categoryOf(patch);
    if (category.isEmpty())
        return;
    std::optional<QJsonArray> list = getData(category);
    if (!list)
        return;
    // The first record with exactly this id (same value and type).
    const QJsonValue id = patch.value(QLatin1String("id"));
    // A payload without an id matches no record, because exactEquals rejects undefined values,
    // even against a record that lacks an id too.
    for (qsizetype i = 0; i < list->size(); ++i) {
        QJsonObject record = list->at(i).toObject();
        if (!list->at(i).isObject() || !AlarmRecord::exactEquals(record.value(QLatin1String("id")), id))
            continue;
        if (patch.contains(QLatin1String("on_state")))
            record.insert(QLatin1String("on_state"), patch.value(QLatin1String("on_state")));
        apply(record, patch);
        // `record` is a copy, so the changes reach the list only through this replace.
        list->replace(i, record);
        break;
    }
    // Written back also when nothing matched.
    saveData(*list, category);
}

// Merges the payload's content field by field, one level deep: onto {"time": ["08:00"], "name":
// "a"}, a patch {"time": ["09:00"]} changes the time and keeps the name. A nested list or object
// is replaced whole.
void LocalAlarmCache::patchByOnChanged(const QJsonValue& payload) {
    patchRecord(payload, [](QJsonObject& record, const QJsonObject& patch) {
        QJsonValue incoming = patch.value(QLatin1String("content"));
        if (incoming.isString()) {
            QJsonObject decoded;
            // Text that fails to parse becomes null, which skips the merge below; an on_state in
            // the same payload has already been taken over.
            incoming =
                AlarmRecord::parseObject(incoming.toString(), &decoded) ? QJsonValue(decoded) : QJsonValue();
        }
        const QJsonValue current = record.value(QLatin1String("content"));
        // Merge only onto decoded content: text that never decoded is kept
        // as it came rather than replaced by a fragment.
        if (incoming.isObject() && current.isObject()) {
            QJsonObject merged = current.toObject();
            const QJsonObject fields = incoming.toObject();
            for (auto f = fields.begin(); f != fields.end(); ++f)
                merged.insert(f.key(), f.value());
            record.insert(QLatin1String("content"), merged);
        }
    });
}

// Takes only lastAlarmTimestamp from the payload's content and ignores its other fields. Content
// sent as text reads as an empty object here, so the stamp is undefined and the record's content
// stays as it is.
void LocalAlarmCache::patchByCountDown(const QJsonValue& payload) {
    patchRecord(payload, [](QJsonObject& record, const QJsonObject& patch) {
        const QJsonValue stamp =
            patch.value(QLatin1String("content")).toObject().value(QLatin1String("lastAlarmTimestamp"));
        const QJsonValue current = record.value(QLatin1String("content"));
        if (!stamp.isUndefined() && current.isObject()) {
            QJsonObject content = current.toObject();
            content.insert(QLatin1String("lastAlarmTimestamp"), stamp);
            record.insert(QLatin1String("content"), content);
        }
    });
}

} // namespace brimbell
