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
    static constexpr int kDefaultPlaySpeedMs = 4000;
    // A strip taller than this is no strip the window can hold.
    static constexpr int kMaxHeight = 1000;
    static constexpr int kMaxPages = 20;

    int height = 0;
    QList<QUrl> urls;
    int playSpeed = 0; // 0: the default

    bool isEmpty() const { return height <= 0 || urls.isEmpty(); }
    int intervalMs() const { return playSpeed > 0 ? playSpeed : kDefaultPlaySpeedMs; }

    // The data of an ad query's answer, checked: an object with a
    // whole-number height of 0..kMaxHeight and a list of page addresses.
    // Addresses that are not http(s) with a host are left out. Anything of
    // the wrong shape gives nullopt.
    static std::optional<AdSettings> fromJson(const QJsonValue& data);
    static bool isPageUrl(const QUrl& url);
};

} // namespace brimbell
