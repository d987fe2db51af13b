// SPDX-License-Identifier: MIT
#include "ui/service/ad_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace brimbell {

namespace {
std::optional<int> wholeNumber(const QJsonValue& v, double min, double max) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < min || d > max)
        return std::nullopt;
    return int(d);
}
} // namespace

bool AdSettings::isPageUrl(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

std::optional<AdSettings> AdSettings::fromJson(const QJsonValue& data) {
    if (!data.isObject())
        return std::nullopt;
    const QJsonObject o = data.toObject();
    const std::optional<int> height = wholeNumber(o.value(QLatin1String("height")), 0, kMaxHeight);
    if (!height || !o.value(QLatin1String("urls")).isArray())
        return std::nullopt;
    AdSettings s;
    s.height = *height;
    const QJsonArray urls = o.value(QLatin1String("urls")).toArray();
    for (const QJsonValue& u : urls) {
        if (!u.isString())
            continue;
        const QUrl url(u.toString().trimmed(), QUrl::StrictMode);
        if (isPageUrl(url) && s.urls.size() < kMaxPages)
            s.urls.append(url);
    }
    const QJsonValue speed = o.value(QLatin1String("playSpeed"));
    if (const std::optional<int> ms = wholeNumber(speed, 1, 24.0 * 3600 * 1000))
        s.playSpeed = *ms;
    return s;
}

} // namespace brimbell
