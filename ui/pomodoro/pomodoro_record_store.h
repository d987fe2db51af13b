// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

namespace brimbell {

// Where the account's pomodoro record lives: the records of category "102"
// on the Alarm service. Each call ends in exactly one of its two callbacks;
// a success hands over the service's whole answer ({retcode, msg, data}).
// Failures have been shown to the user already.
class PomodoroRecordStore {
public:
    using Answered = std::function<void(const QJsonObject& answer)>;
    using Failed = std::function<void()>;

    virtual ~PomodoroRecordStore() = default;
    virtual void query(Answered onAnswer, Failed onFailed) = 0;
    // content: the record's content object; the store sends it as the
    // record wants it.
    virtual void add(const QJsonObject& content, Answered onAnswer, Failed onFailed) = 0;
    virtual void update(const QString& id, const QJsonObject& content, Answered onAnswer,
                        Failed onFailed) = 0;
};

} // namespace brimbell
