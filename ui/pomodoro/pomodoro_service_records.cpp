// SPDX-License-Identifier: MIT
#include "ui/pomodoro/pomodoro_service_records.h"

#include "ui/pomodoro/pomodoro_mgr.h"
#include "ui/service/records_client.h"

namespace brimbell {

namespace {

// Puts data back into the envelope that PomodoroRecordStore promises its callers. The records
// client hands over unwrapped values, so a success is given retcode 0 here; msg is left out.
QJsonObject answerWith(const QJsonValue& data) {
    return QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("data"), data}};
}

} // namespace

// Exactly one of the two callbacks runs, once the client has answered. The rows come out as
// data.rows, so the caller reads them as it would from the service's own answer.
void PomodoroServiceRecords::query(Answered onAnswer, Failed onFailed) {
    records_.query(PomodoroMgr::recordCategory,
                   [onAnswer = std::move(onAnswer),
                    onFailed = std::move(onFailed)](const RecordsAnswer<RecordRows>& answer) {
                       // The failure branch has to return: data() is read below, and falling
                       // through would also call onAnswer.
                       if (!answer.ok()) {
                           if (onFailed)
                               onFailed();
                           return;
                       }
                       if (onAnswer)
                           onAnswer(answerWith(QJsonObject{{QStringLiteral("rows"), answer.data().rows}}));
                   });
}

void PomodoroServiceRecords::add(const QJsonObject& content, Answered onAnswer, Failed onFailed) {
    RecordFields fields;
    fields.category = PomodoroMgr::recordCategory;
    fields.content = content;
    // Set only when the record is created; update() leaves this field as RecordFields initialises
    // it.
    fields.onState = 1;
    records_.add(fields, [onAnswer = std::move(onAnswer),
                          onFailed = std::move(onFailed)](const RecordsAnswer<AddedRecord>& answer) {
        if (!answer.ok()) {
            if (onFailed)
                onFailed();
            return;
        }
        QJsonObject data;
        // An answer without an id still counts as a success. The key is then absent from data,
        // which becomes {}, instead of holding an undefined value.
        if (!answer.data().id.isUndefined())
            data.insert(QStringLiteral("id"), answer.data().id);
        if (onAnswer)
            onAnswer(answerWith(data));
    });
}

// Nothing from the client's answer is passed on: a successful update reports data as null, so
// callers can only learn that it worked.
void PomodoroServiceRecords::update(const QString& id, const QJsonObject& content, Answered onAnswer,
                                    Failed onFailed) {
    RecordFields fields;
    fields.category = PomodoroMgr::recordCategory;
    fields.content = content;
    records_.update(id, fields,
                    [onAnswer = std::move(onAnswer),
                     onFailed = std::move(onFailed)](const RecordsAnswer<RecordsDone>& answer) {
                        if (!answer.ok()) {
                            if (onFailed)
                                onFailed();
                            return;
                        }
                        if (onAnswer)
                            onAnswer(answerWith(QJsonValue::Null));
                    });
}

} // namespace brimbell
