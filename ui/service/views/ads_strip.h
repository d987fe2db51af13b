// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/ad_settings.h"

#include <QWidget>

class QWebEngineProfile;

namespace brimbell {

class Carousel;
class Clock;
class HostClient;
class Requester;

// The strip of pages above the alarm group tabs. It asks the service once,
// when it is made, and takes no room until a good answer names pages; then
// it shows them one at a time, `height` pixels high, with position dots and
// moving on by itself only when there is more than one. The web engine (and
// its memory) is started only once there is a page to show.
class AdsStrip : public QWidget {
    Q_OBJECT
public:
    AdsStrip(Requester& requester, HostClient& host, Clock& clock, QWidget* parent = nullptr);
    ~AdsStrip() override;

    const AdSettings& settings() const { return settings_; }
    // Null until there are pages.
    Carousel* carousel() const { return carousel_; }
    QWebEngineProfile* profile() const { return profile_; }
    int pageCount() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The answer arrived and was applied (also when it named no pages).
    void settingsApplied();

private:
    void apply(const AdSettings& settings);

    HostClient& host_;
    Clock& clock_;
    AdSettings settings_;
    Carousel* carousel_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
};

} // namespace brimbell
