// SPDX-License-Identifier: MIT
#include "ui/service/holidays_client.h"

#include "ui/service/endpoints.h"
#include "ui/service/requester.h"

#include <QUrl>
#include <QUrlQuery>
#include <memory>

namespace brimbell {

// Asks for one region's holiday table of one year with a GET and hands the caller the year object
// or nothing. The parameters travel in the path's query because a GET sends no body.
QString HolidaysClient::path(const QString& region, int year) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("region"), region);
    query.addQueryItem(QStringLiteral("year"), QString::number(year));
    return Endpoints::holidays + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

std::optional<QJsonObject> HolidaysClient::yearOf(const QJsonObject& answer) {
    const QJsonValue data = answer.value(QLatin1String("data"));
    if (!data.isObject())
        return std::nullopt;
    return data.toObject();
}

void HolidaysClient::fetch(const QString& region, int year, Done done) {
    // Both handlers need the callback, so they share one moved copy. An answer without a data
    // object reaches it as nullopt, just like a failed request.
    auto shared = std::make_shared<Done>(std::move(done));
    requester_.request(
        path(region, year), QJsonValue(), QStringLiteral("GET"),
        [shared](const QJsonObject& answer) {
            if (*shared)
                (*shared)(yearOf(answer));
        },
        [shared](const QString&) {
            if (*shared)
                (*shared)(std::nullopt);
        });
}

} // namespace brimbell
