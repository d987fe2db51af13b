// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace brimbell {

// What the service says about the ads strip: its height in pixels, the
// pages to show in turn and how long each stays. Empty (height 0, no pages)
// until a good answer arrives.
struct AdSettings {
    static constexpr int defaultPlaySpeedMs = 4000;
    // A strip taller than this is no strip the window can hold.
    static constexpr int maxHeight = 1000;
    static constexpr int maxPages = 20;

    int height = 0;
    QList<QUrl> urls;
    int playSpeed = 0; // 0: the default

    bool isEmpty() const { return height <= 0 || urls.isEmpty(); }
    int intervalMs() const { return playSpeed > 0 ? playSpeed : defaultPlaySpeedMs; }

    // The data of an ad query's answer, checked by the rule the
    // service applies to its configuration: a whole-number height of
    // 0..maxHeight, at most maxPages pages, each an http(s) address with a
    // host, and playSpeed a whole number of at least 0 when given. Anything
    // else gives nullopt, with the reason logged.
    static std::optional<AdSettings> fromJson(const QJsonValue& data);
    static bool isPageUrl(const QUrl& url);
};

} // namespace brimbell
