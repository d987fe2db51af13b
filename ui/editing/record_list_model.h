// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/records_client.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>

namespace brimbell {

class LocalAlarmCache;
class UiLayer;

// The records of one category as a list shows them: what the local cache
// holds at first, then each successful query's rows in the service's order
// (content decoded), written through to the cache. Answers may come back in
// any order; one older than the answer on show is dropped, so it never
// brings back what a later query replaced. A move sends the display orders
// that changed and, once the service took them, holds them, so the next
// move is compared with the order the service has.
//
// The group lists, the calendar page and the course page each keep one;
// views show its rows and hand it the user's moves.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString category READ category CONSTANT)
public:
    enum Role {
        // The whole record (a QJsonObject), content decoded.
        RecordRole = Qt::UserRole + 1,
        IdRole,
    };

    // Starts with the cached records of category.
    RecordListModel(RecordsClient records, LocalAlarmCache& cache, const QString& category,
                    QObject* parent = nullptr);
    ~RecordListModel() override;

    QString category() const { return category_; }

    // Reloads whenever the layer's bus asks this category's lists to
    // (Event_updateAlarmList); the subscription ends with the model or the
    // layer, whichever goes first.
    void followUpdateEvents(UiLayer& layer);
    // Whether an Event_updateAlarmList payload asks category to reload:
    // nothing, an empty or missing category, the category itself, or a list
    // that holds it (numbers match their text).
    static bool namesCategory(const QJsonValue& payload, const QString& category);

    // Shows what the cache holds now (nothing when it holds no list).
    void loadCached();
    // Queries the service; a failure leaves rows and cache as they are.
    void reload();

    const QList<QJsonObject>& records() const { return records_; }
    int count() const { return int(records_.size()); }
    // The record of row, or an empty object out of range.
    QJsonObject record(int row) const { return records_.value(row); }
    // The first row whose id is exactly id (same type and value), or -1.
    int rowOf(const QJsonValue& id) const;

    // The user dropped row from onto row to: the row moves, and the display
    // orders that changed go to the service. False when either is out of
    // range; a drop on its own place changes and sends nothing.
    bool moveRecord(int from, int to);
    // Numbering from the top (n for the top row of n, 1 for the bottom), the
    // rows whose display_order differs from their number, in list order.
    static QList<DisplayOrder> orderChanges(const QList<QJsonObject>& records);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // A query's rows are on show and in the cache.
    void reloaded();
    // The service took the display orders of a move.
    void orderSaved();

private:
    void setRecords(QList<QJsonObject> records);
    void applyOrders(const QList<DisplayOrder>& orders);

    RecordsClient client_;
    LocalAlarmCache& cache_;
    const QString category_;
    QList<QJsonObject> records_;
    quint64 querySeq_ = 0;
    quint64 shownSeq_ = 0;
    QPointer<UiLayer> layer_;
    int busHandler_ = 0;
};

} // namespace brimbell
