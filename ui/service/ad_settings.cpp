// SPDX-License-Identifier: MIT
#include "ui/service/ad_settings.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace brimbell {

namespace {
// Turns the JSON of an ad answer into settings, or into nothing at the first broken rule. Numbers
// pass through one helper that accepts a JSON number only when it is whole and in range, so 80
// passes while 80.5 and "80" do not, and the cast to int cannot overflow. The settings are filled
// in step by step but returned only after the last check.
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
    // The same rule as the service's configuration check: an answer that
    // breaks it is refused whole rather than shown in part.
    auto refuse = [](const char* why) {
        qWarning().noquote() << "[ads] answer refused:" << why;
        return std::nullopt;
    };
    if (!data.isObject())
        return refuse("not an object");
    const QJsonObject o = data.toObject();
    const std::optional<int> height = wholeNumber(o.value(QLatin1String("height")), 0, maxHeight);
    if (!height)
        return refuse("height is not a whole number from 0 to 1000");
    if (!o.value(QLatin1String("urls")).isArray())
        return refuse("urls is not a list");
    AdSettings s;
    s.height = *height;
    const QJsonArray urls = o.value(QLatin1String("urls")).toArray();
    // Checked before the loop, so an overlong list is refused without parsing its addresses. An
    // empty list passes and gives settings for which isEmpty() is true.
    if (urls.size() > maxPages)
        return refuse("more than 20 pages");
    for (const QJsonValue& u : urls) {
        const QUrl url(u.toString().trimmed(), QUrl::StrictMode);
        if (!u.isString() || !isPageUrl(url))
            return refuse("a page is no http(s) address with a host");
        s.urls.append(url);
    }
    const QJsonValue speed = o.value(QLatin1String("playSpeed"));
    // A missing playSpeed keeps 0, which stands for the default; an explicit null is not undefined
    // and is refused.
    if (!speed.isUndefined()) {
        const std::optional<int> ms = wholeNumber(speed, 0, std::numeric_limits<int>::max());
        if (!ms)
            return refuse("playSpeed is not a whole number of milliseconds");
        s.playSpeed = *ms;
    }
    return s;
}

} // namespace brimbell
