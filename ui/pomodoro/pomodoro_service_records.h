// SPDX-License-Identifier: MIT
#pragma once

#include "ui/pomodoro/pomodoro_record_store.h"

namespace brimbell {

class RecordsClient;

// The pomodoro record on the Alarm service, through the records client:
// category "102", switched on, its content as the record's JSON text.
// An answer without a row list counts as a failed query.
class PomodoroServiceRecords final : public PomodoroRecordStore {
public:
    explicit PomodoroServiceRecords(RecordsClient& records) : records_(records) {}

    void query(Answered onAnswer, Failed onFailed) override;
    void add(const QJsonObject& content, Answered onAnswer, Failed onFailed) override;
    void update(const QString& id, const QJsonObject& content, Answered onAnswer, Failed onFailed) override;

private:
    RecordsClient& records_;
};

} // namespace brimbell
