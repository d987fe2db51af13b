// SPDX-License-Identifier: MIT
#pragma once

#include "service/storage.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <optional>

namespace brimbell {

class Mailer;
struct ServiceConfig;

struct ApiRequest {
    QByteArray method; // "GET", "POST", ...
    QString path;
    QUrlQuery query;
    QByteArray token; // the x-user-token header
    QByteArray body;
    QString client; // the key the client's limits count under (ClientAddress::limitKey)
    qint64 now = 0; // ms since 1970
};

struct ApiReply {
    int httpStatus = 200;
    int retcode = 0;
    QString msg;
    QJsonValue data;
    QByteArray rawData; // `data` already serialized (large answers); wins over data
    QByteArray token;   // sent back in x-user-token when set
    QByteArray allow;   // the Allow header of a 405
    QByteArray body() const;
    // With rawData: the body is bodyBefore() + rawData + bodyAfter().
    QByteArray bodyBefore() const;
    QByteArray bodyAfter() const;
};

// The endpoints, free of HTTP: a request in, an answer out. Every refusal
// carries a retcode and a msg the user can read; 401 means no valid token.
class AlarmApi {
public:
    using Background = std::function<void(std::function<void()>)>;

    AlarmApi(const ServiceConfig& config, Storage& storage, Mailer& mailer, Background background);

    ApiReply handle(const ApiRequest& request);

    // One record's content; the account's total is AccountLimits.
    static constexpr qint64 maxRecordContentBytes = 64 * 1024;
    static constexpr int maxCategoryChars = 16;
    static constexpr int maxCodeTries = 5;
    // Failed code tries per address and day; then no code is sent or taken
    // for that address until the next day (UTC).
    static constexpr int maxDailyCodeFailures = 20;

private:
    // The account of the request's token, or the refusal to send instead.
    std::optional<ApiReply> authenticate(const ApiRequest& request, qint64* account);
    ApiReply sendCode(const ApiRequest& request, const QJsonValue& body);
    ApiReply loginWithCode(const ApiRequest& request, const QJsonValue& body);
    ApiReply query(qint64 account, const QJsonValue& body);
    ApiReply add(const ApiRequest& request, qint64 account, const QJsonValue& body);
    ApiReply update(qint64 account, const QJsonValue& body);
    ApiReply remove(qint64 account, const QJsonValue& body);
    ApiReply updateBatch(qint64 account, const QJsonValue& body);
    ApiReply adQuery() const;
    ApiReply versionCheck(const ApiRequest& request) const;
    ApiReply holidays(const ApiRequest& request) const;
    ApiReply storageFailure(const char* what);

    const ServiceConfig& config_;
    Storage& storage_;
    Mailer& mailer_;
    Background background_;
    AccountLimits accountLimits_;
    SendLimits sendLimits_;
};

} // namespace brimbell
