// SPDX-License-Identifier: MIT
#pragma once

#include "ui/pomodoro/pomodoro_popup_opener.h"
#include "ui/pomodoro/pomodoro_record_store.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Keeps every call to the record store for the test to answer when it likes.
class FakeRecordStore final : public brimbell::PomodoroRecordStore {
public:
    // One recorded call with both of its callbacks. The id is set for "update" alone, and the
    // content is empty for "query".
    struct Call {
        QString op; // "query", "add", "update"
        QString id;
        QJsonObject content;
        Answered onAnswer;
        Failed onFailed;
    };

    void query(Answered onAnswer, Failed onFailed) override {
        calls.append({QStringLiteral("query"), {}, {}, std::move(onAnswer), std::move(onFailed)});
    }
    void add(const QJsonObject& content, Answered onAnswer, Failed onFailed) override {
        calls.append({QStringLiteral("add"), {}, content, std::move(onAnswer), std::move(onFailed)});
    }
    void update(const QString& id, const QJsonObject& content, Answered onAnswer, Failed onFailed) override {
        calls.append({QStringLiteral("update"), id, content, std::move(onAnswer), std::move(onFailed)});
    }

    int count(const QString& op) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.op == op ? 1 : 0;
        return n;
    }
    // The index of the newest call of that kind, for answer() or fail(). After query, add, query
    // it gives 2 for "query". It gives -1 if there was none, which must not be passed on, as at()
    // needs a valid index.
    int last(const QString& op) const {
        for (int i = int(calls.size()) - 1; i >= 0; --i)
            if (calls.at(i).op == op)
                return i;
        return -1;
    }
    // The call stays in the list afterwards, so indexes remain valid and the same call can be
    // answered again.
    void answer(int index, const QJsonObject& body) {
        const Answered fn = calls.at(index).onAnswer; // the callback may add calls
        if (fn)
            fn(body);
    }
    void fail(int index) {
        // Copied for the same reason as in answer(): an append made by the callback could move the
        // list's storage.
        const Failed fn = calls.at(index).onFailed;
        if (fn)
            fn();
    }

    // In the order made; nothing here removes an entry.
    QList<Call> calls;
};

// Records the popups the timer opens and closes.
class FakePopups final : public brimbell::PomodoroPopupOpener {
public:
    // The data is recorded before the outcome is chosen, so failed attempts count in the numbering
    // too: after one success and one failure, the next id is popup3.
    Result showPomodoroWindow(const QJsonObject& data) override {
        shown.append(data);
        Result r;
        if (failWith.isEmpty())
            r.popupId = QStringLiteral("popup%1").arg(shown.size());
        else
            r.error = failWith;
        return r;
    }
    void destroyPopupWindow(const QString& popupId) override { destroyed.append(popupId); }

    QList<QJsonObject> shown;
    QStringList destroyed;
    // While not empty, every attempt to show a popup fails with this text.
    QString failWith;
};
