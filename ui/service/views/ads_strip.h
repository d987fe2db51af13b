// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/ad_settings.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QWindow;

namespace brimbell {

class AdPages;
class Carousel;
class Clock;
class HostClient;
class Requester;

// The strip of pages above the alarm group tabs. It asks the service once,
// when it is made, and takes no room until a good answer names pages; then
// it shows them one at a time, `height` pixels high, with position dots and
// moving on by itself only when there is more than one. The web engine (its
// libraries and its memory) is loaded only once there is a page to show and
// the window is on screen, so it never slows the start.
class AdsStrip : public QWidget {
    Q_OBJECT
public:
    // Gives the web pages, or null when there are none to be had. Not owned.
    using PagesSource = std::function<AdPages*()>;

    // Pages from the ad pages plugin next to the program.
    AdsStrip(Requester& requester, HostClient& host, Clock& clock, QWidget* parent = nullptr);
    AdsStrip(Requester& requester, HostClient& host, Clock& clock, PagesSource pages,
             QWidget* parent = nullptr);
    ~AdsStrip() override;

    // The plugin in `dir` (the program's ../lib/brimbell when empty), loaded
    // once; null with one log line when it cannot be.
    static AdPages* pluginPages(const QString& dir = {});

    const AdSettings& settings() const { return settings_; }
    // Null until there are pages.
    Carousel* carousel() const { return carousel_; }
    // The web engine's profile; null until there are pages.
    QObject* profile() const { return profile_; }
    int pageCount() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The answer arrived and was applied (also when it named no pages).
    void settingsApplied();
    // The pages were made (after settingsApplied, once the window is on screen).
    void pagesShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const AdSettings& settings);
    void showWhenOnScreen();
    void buildPages();

    HostClient& host_;
    Clock& clock_;
    AdSettings settings_;
    PagesSource pages_;
    QPointer<QWindow> awaited_;
    bool awaitingShow_ = false;
    Carousel* carousel_ = nullptr;
    QObject* profile_ = nullptr;
};

} // namespace brimbell
