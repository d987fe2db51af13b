// SPDX-License-Identifier: MIT
#include "ui/editing/record_list_model.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/core/event_bus.h"
#include "ui/core/ui_layer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

namespace brimbell {

namespace {

// Shows one category's records as a flat list and keeps it in step with the cache and the service.
// Rows come from the cache first; reload then queries the service, replaces the rows and writes
// them back to the cache. A move changes the rows at once and sends the new order numbers, which
// applyOrders writes into the records after the service accepts them. Callbacks hold a QPointer,
// since an answer or event may arrive after the model is gone.
const QLatin1String idKey("id");
const QLatin1String displayOrderKey("display_order");

bool isCategory(const QJsonValue& value, const QString& category) {
    return AlarmRecord::looseEquals(value, QJsonValue(category)) ||
           (value.isDouble() && AlarmRecord::scalarText(value) == category);
}

// A member that is not an object becomes an empty one, so rows and list members stay one to one.
QList<QJsonObject> objectsOf(const QJsonArray& list) {
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue& v : list)
        out.append(v.toObject());
    return out;
}

} // namespace

RecordListModel::RecordListModel(RecordsClient records, LocalAlarmCache& cache, const QString& category,
                                 QObject* parent)
    : QAbstractListModel(parent), client_(records), cache_(cache), category_(category) {
    records_ = objectsOf(cache_.getData(category_).value_or(QJsonArray()));
}

RecordListModel::~RecordListModel() {
    if (layer_)
        layer_->bus().off(Event_updateAlarmList, busHandler_);
}

void RecordListModel::followUpdateEvents(UiLayer& layer) {
    // Drops the earlier subscription first; otherwise following a second time would leave two
    // handlers, and one event would reload twice.
    if (layer_)
        layer_->bus().off(Event_updateAlarmList, busHandler_);
    layer_ = &layer;
    QPointer<RecordListModel> self(this);
    busHandler_ = layer.bus().on(Event_updateAlarmList, [self](const QJsonValue& payload) {
        if (self && namesCategory(payload, self->category_))
            self->reload();
    });
}

bool RecordListModel::namesCategory(const QJsonValue& payload, const QString& category) {
    if (!payload.isObject()) {
        // Nothing (or nothing usable) names every list; a bare text names one.
        return !payload.isString() || payload.toString().isEmpty() || payload.toString() == category;
    }
    const QJsonValue c = payload.toObject().value(QLatin1String("category"));
    // An object without a usable category addresses every list, just as an empty payload does.
    if (c.isUndefined() || c.isNull() || (c.isString() && c.toString().isEmpty()))
        return true;
    if (!c.isArray())
        return isCategory(c, category);
    const QJsonArray list = c.toArray();
    if (list.isEmpty())
        return true;
    // One matching member is enough; a filled list without a match leaves this model alone.
    for (const QJsonValue& member : list) {
        if (isCategory(member, category))
            return true;
    }
    return false;
}

void RecordListModel::loadCached() {
    setRecords(objectsOf(cache_.getData(category_).value_or(QJsonArray())));
}

void RecordListModel::reload() {
    // Numbers the queries in the order they are sent. If answer 2 arrives before answer 1,
    // shownSeq_ is 2 and answer 1 is dropped. A failed answer returns before shownSeq_ changes, so
    // an older one that succeeds can still be shown.
    const quint64 seq = ++querySeq_;
    QPointer<RecordListModel> self(this);
    client_.query(category_, [self, seq](const RecordsAnswer<RecordRows>& answer) {
        if (!self || !answer.ok())
            return;
        // Answers may arrive out of order: one older than the answer on show
        // would bring back what a later query already replaced.
        if (seq < self->shownSeq_)
            return;
        self->shownSeq_ = seq;
        const QJsonArray decoded = AlarmRecord::decodeRows(answer.data().rows);
        self->setRecords(objectsOf(decoded));
        qInfo().noquote() << "..alarms"
                          << QString::fromUtf8(QJsonDocument(decoded).toJson(QJsonDocument::Compact));
        // Stores the decoded rows, the same form the constructor and loadCached read back.
        self->cache_.saveData(decoded, self->category_);
        Q_EMIT self->reloaded();
    });
}

void RecordListModel::setRecords(QList<QJsonObject> records) {
    // The swap must lie between the begin and end calls, as views drop their indexes and read the
    // rows again around them.
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

int RecordListModel::rowOf(const QJsonValue& id) const {
    for (qsizetype i = 0; i < records_.size(); ++i) {
        if (AlarmRecord::exactEquals(records_[i].value(idKey), id))
            return int(i);
    }
    return -1;
}

// The top row gets the highest number: three records should hold 3, 2, 1. If they hold 3, 1, 2,
// only the last two are returned, with 2 and 1. A record whose number is missing or unreadable is
// included as well.
QList<DisplayOrder> RecordListModel::orderChanges(const QList<QJsonObject>& records) {
    const int n = int(records.size());
    QList<DisplayOrder> changes;
    for (int p = 0; p < n; ++p) {
        const int order = n - p;
        const std::optional<double> held = AlarmRecord::numberOf(records[p].value(displayOrderKey));
        if (held && *held == order)
            continue;
        changes.append({records[p].value(idKey), order});
    }
    return changes;
}

bool RecordListModel::moveRecord(int from, int to) {
    const int n = count();
    if (from < 0 || from >= n || to < 0 || to >= n)
        return false;
    if (from == to)
        return true;
    // The model's destination is the row the moved one goes before.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // QList::move takes the final index, unlike the model call above: moving row 0 to row 2 passes
    // 3 there and 2 here.
    records_.move(from, to);
    endMoveRows();

    // Compares every row after the move, so numbers that were already out of step elsewhere are
    // sent too.
    const QList<DisplayOrder> changes = orderChanges(records_);
    if (changes.isEmpty())
        return true;
    QPointer<RecordListModel> self(this);
    // The changes are captured by value because the answer may come after this method has
    // returned.
    client_.reorder(changes, [self, changes](const RecordsAnswer<RecordsDone>& answer) {
        // A refused batch leaves the rows where the user put them; the next
        // reload shows the service's order again.
        if (self && answer.ok())
            self->applyOrders(changes);
    });
    // True means the rows have moved, not that the service has accepted the order.
    return true;
}

void RecordListModel::applyOrders(const QList<DisplayOrder>& orders) {
    for (const DisplayOrder& o : orders) {
        // Rows are found by id because a reload or another move may have shifted them since the
        // request; a record no longer listed is skipped.
        const int row = rowOf(o.id);
        if (row < 0)
            continue;
        records_[row].insert(displayOrderKey, o.displayOrder);
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, {RecordRole});
    }
    Q_EMIT orderSaved();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const QJsonObject& r = records_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return AlarmRecord::name(r);
    case RecordRole:
        return r;
    case IdRole:
        return r.value(idKey).toVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    // Starts from the base names so that the standard roles stay available beside the two added
    // here.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RecordRole, QByteArrayLiteral("record"));
    names.insert(IdRole, QByteArrayLiteral("id"));
    return names;
}

} // namespace brimbell
