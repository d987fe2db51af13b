// SPDX-License-Identifier: MIT
#include "ui/editing/calendar_book.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/editing/calendar_rules.h"
#include "ui/service/requester.h"

#include <QPointer>
#include <memory>

namespace brimbell {

CalendarBook::CalendarBook(Requester& requester, LocalAlarmCache& cache, QObject* parent)
    : QObject(parent), requester_(requester), cache_(cache) {}

QJsonArray CalendarBook::records() const {
    return cache_.getData(category()).value_or(QJsonArray());
}

void CalendarBook::reload(Done done) {
    const QJsonObject body{
        {QStringLiteral("size"), 9999},
        {QStringLiteral("page"), 1},
        {QStringLiteral("__EQS_category"), category()},
        {QStringLiteral("order"), QJsonObject{{QStringLiteral("display_order"), QStringLiteral("desc")},
                                              {QStringLiteral("created_time"), QStringLiteral("desc")}}}};
    const quint64 seq = ++querySeq_;
    QPointer<CalendarBook> self(this);
    auto shared = std::make_shared<Done>(std::move(done));
    const auto finish = [shared](bool ok) {
        if (*shared)
            (*shared)(ok);
    };
    requester_.post(
        QStringLiteral("/api/alarm/query"), body,
        [self, seq, finish](const QJsonObject& answer) {
            if (!self)
                return finish(false);
            const QJsonValue rows =
                answer.value(QLatin1String("data")).toObject().value(QLatin1String("rows"));
            if (!rows.isArray())
                return finish(false);
            // Answers may arrive out of order: an older one must not bring
            // back what a later one already replaced.
            if (seq >= self->shownSeq_) {
                self->shownSeq_ = seq;
                self->cache_.saveData(AlarmRecord::decodeRows(rows.toArray()), category());
                Q_EMIT self->reloaded();
            }
            finish(true);
        },
        [finish](const QString&) { finish(false); });
}

void CalendarBook::saveSubAlarm(const std::optional<QJsonObject>& record, const QString& date,
                                std::optional<int> position, const QJsonObject& sub, Saved done) {
    auto shared = std::make_shared<Saved>(std::move(done));
    const auto finish = [shared](bool ok, const std::optional<QJsonObject>& held) {
        if (*shared)
            (*shared)(ok, held);
    };
    if (record) {
        const QJsonObject content = CalendarRules::contentWith(*record, date, position, sub);
        QJsonObject updated = *record;
        updated.insert(QStringLiteral("content"), content);
        send(QStringLiteral("/api/alarm/update"),
             {{QStringLiteral("id"), record->value(QLatin1String("id"))},
              {QStringLiteral("content"), AlarmRecord::encodeContent(content)}},
             [finish, updated](bool ok, const QJsonObject&) { finish(ok, updated); });
        return;
    }
    const QJsonObject content = CalendarRules::newDayContent(date, sub);
    send(QStringLiteral("/api/alarm/add"),
         {{QStringLiteral("category"), category()},
          {QStringLiteral("on_state"), 1},
          {QStringLiteral("content"), AlarmRecord::encodeContent(content)}},
         [finish, content](bool ok, const QJsonObject& answer) {
             const QJsonValue id = answer.value(QLatin1String("data")).toObject().value(QLatin1String("id"));
             if (!ok || !(id.isString() || id.isDouble()))
                 return finish(ok, std::nullopt);
             finish(true, QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("category"), category()},
                                      {QStringLiteral("on_state"), 1},
                                      {QStringLiteral("content"), content}});
         });
}

void CalendarBook::deleteSubAlarm(const QJsonObject& record, int position, Saved done) {
    auto shared = std::make_shared<Saved>(std::move(done));
    const auto finish = [shared](bool ok, const std::optional<QJsonObject>& held) {
        if (*shared)
            (*shared)(ok, held);
    };
    const QJsonValue id = record.value(QLatin1String("id"));
    const std::optional<QJsonObject> content = CalendarRules::contentWithout(record, position);
    if (!content) {
        send(QStringLiteral("/api/alarm/delete"), {{QStringLiteral("id"), id}},
             [finish](bool ok, const QJsonObject&) { finish(ok, std::nullopt); });
        return;
    }
    QJsonObject updated = record;
    updated.insert(QStringLiteral("content"), *content);
    send(QStringLiteral("/api/alarm/update"),
         {{QStringLiteral("id"), id}, {QStringLiteral("content"), AlarmRecord::encodeContent(*content)}},
         [finish, updated](bool ok, const QJsonObject&) { finish(ok, updated); });
}

void CalendarBook::send(const QString& path, const QJsonObject& body,
                        std::function<void(bool ok, const QJsonObject& answer)> done) {
    requester_.post(
        path, body, [done](const QJsonObject& answer) { done(true, answer); },
        [done](const QString&) { done(false, {}); });
}

} // namespace brimbell
