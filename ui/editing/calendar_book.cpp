// SPDX-License-Identifier: MIT
#include "ui/editing/calendar_book.h"

#include "ui/alarms/alarm_record.h"
#include "ui/editing/calendar_rules.h"
#include "ui/editing/record_list_model.h"

#include <memory>

namespace brimbell {

// Shows the calendar's records through a list model and sends changes to a day's reminders through
// its own client. A change builds the complete new content first, sends it, and hands the
// resulting record to the callback once the answer arrives. The model is not touched on that path,
// so callers carry the returned record into their next change until a reload catches up. client_
// is declared before model_ because the model's constructor receives it.
CalendarBook::CalendarBook(Requester& requester, LocalAlarmCache& cache, QObject* parent)
    : QObject(parent), client_(requester), model_(new RecordListModel(client_, cache, category(), this)) {
    connect(model_, &RecordListModel::reloaded, this, &CalendarBook::reloaded);
}

CalendarBook::~CalendarBook() = default;

QJsonArray CalendarBook::records() const {
    QJsonArray list;
    for (const QJsonObject& r : model_->records())
        list.append(r);
    return list;
}

void CalendarBook::reload() {
    model_->reload();
}

void CalendarBook::followUpdateEvents(UiLayer& layer) {
    model_->followUpdateEvents(layer);
}

void CalendarBook::saveSubAlarm(const std::optional<QJsonObject>& record, const QString& date,
                                std::optional<int> position, const QJsonObject& sub, Saved done) {
    // The callback sits behind a shared pointer so that every copy of finish reaches the same one.
    // It may be empty, as it is by default, and calling an empty std::function throws, hence the
    // test inside.
    auto shared = std::make_shared<Saved>(std::move(done));
    const auto finish = [shared](bool ok, const std::optional<QJsonObject>& held) {
        if (*shared)
            (*shared)(ok, held);
    };
    if (record) {
        const QJsonObject content = CalendarRules::contentWith(*record, date, position, sub);
        QJsonObject updated = *record;
        updated.insert(QStringLiteral("content"), content);
        // Category and on_state are left unset, so the update carries content alone. The lambda
        // owns its copy of updated because the answer can come after the caller's record is gone.
        // That copy is passed on failure too, so receivers must look at ok first.
        client_.update(
            record->value(QLatin1String("id")), RecordFields{std::nullopt, content, std::nullopt},
            [finish, updated](const RecordsAnswer<RecordsDone>& answer) { finish(answer.ok(), updated); });
        return;
    }
    const QJsonObject content = CalendarRules::newDayContent(date, sub);
    client_.add(RecordFields{category(), content, 1},
                [finish, content](const RecordsAnswer<AddedRecord>& answer) {
                    if (!answer.ok())
                        return finish(false, std::nullopt);
                    // Read only after the ok test above, since a failed answer has no new record
                    // to name.
                    const QJsonValue id = answer.data().id;
                    // Without the new id the next change waits for the reload to name it.
                    if (id.isUndefined() || id.isNull())
                        return finish(true, std::nullopt);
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
    // No content left means the last sub-alarm went: deleting one of two sends an update, deleting
    // the remaining one removes the record and reports none.
    if (!content) {
        client_.remove(
            id, [finish](const RecordsAnswer<RecordsDone>& answer) { finish(answer.ok(), std::nullopt); });
        return;
    }
    QJsonObject updated = record;
    updated.insert(QStringLiteral("content"), *content);
    client_.update(
        id, RecordFields{std::nullopt, *content, std::nullopt},
        [finish, updated](const RecordsAnswer<RecordsDone>& answer) { finish(answer.ok(), updated); });
}

} // namespace brimbell
