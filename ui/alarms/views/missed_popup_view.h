// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;

namespace brimbell {

class Clock;
class MissedAlarmsList;
class SoundCatalogue;
class TitleBar;
class UiLayer;

// The popup that lists the alarms that did not ring ("错过的闹钟"), in the
// stack's slot and frame: the popup title bar with its close button, the
// heading and the list, which scrolls when long. It chimes once, briefly;
// nothing rings on.
class MissedPopupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int chimeRing = 16;
    static constexpr int chimeMs = 1200;

    MissedPopupView(UiLayer& layer, SoundCatalogue& sounds, QWidget* parent = nullptr);
    ~MissedPopupView() override;

    QString popupId() const { return popupId_; }
    TitleBar* titleBar() const { return titleBar_; }
    MissedAlarmsList* list() const { return list_; }
    QLabel* heading() const { return heading_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiLayer& layer_;
    Clock& clock_;
    SoundCatalogue& sounds_;
    QString popupId_;
    int chimeTimer_ = 0;
    TitleBar* titleBar_;
    QLabel* heading_;
    MissedAlarmsList* list_;
};

} // namespace brimbell
