// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

namespace brimbell {

// The request function towards the Alarm service, as the features see it:
// a path of Endpoints, a JSON body (object or array; GET sends none)
// and the outcome. Success means HTTP 200 with retcode 0 and hands over the
// whole response body; on failure the client has already told the user, so
// callers add no message of their own.
class Requester {
public:
    using OnSuccess = std::function<void(const QJsonObject& body)>;
    using OnFailure = std::function<void(const QString& failure)>;

    virtual ~Requester() = default;
    virtual void request(const QString& path, const QJsonValue& body, const QString& method,
                         OnSuccess onSuccess, OnFailure onFailure = {}) = 0;

    void post(const QString& path, const QJsonValue& body, OnSuccess onSuccess, OnFailure onFailure = {}) {
        request(path, body, QStringLiteral("POST"), std::move(onSuccess), std::move(onFailure));
    }
};

} // namespace brimbell
