// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/requester.h"

#include <QJsonObject>
#include <QList>

namespace brimbell::test {

// Records every request and lets the test answer it when it likes, as the
// service client would: success with a body, or failure after its toast.
class FakeRequester final : public Requester {
public:
    struct Call {
        QString path;
        QJsonValue body;
        QString method;
        OnSuccess onSuccess;
        OnFailure onFailure;
        bool answered = false;
    };

    void request(const QString& path, const QJsonValue& body, const QString& method, OnSuccess onSuccess,
                 OnFailure onFailure) override {
        calls.append({path, body, method, std::move(onSuccess), std::move(onFailure), false});
    }

    void succeed(qsizetype index, const QJsonObject& body = QJsonObject{{QStringLiteral("retcode"), 0}}) {
        calls[index].answered = true;
        const OnSuccess fn = calls[index].onSuccess; // the callback may add calls
        if (fn)
            fn(body);
    }
    void fail(qsizetype index, const QString& failure = QStringLiteral("refused")) {
        calls[index].answered = true;
        const OnFailure fn = calls[index].onFailure;
        if (fn)
            fn(failure);
    }
    int count() const { return int(calls.size()); }
    // The calls to one path, oldest first.
    QList<qsizetype> indexesOf(const QString& path) const {
        QList<qsizetype> out;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i].path == path)
                out.append(i);
        }
        return out;
    }

    QList<Call> calls;
};

} // namespace brimbell::test
