// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace brimbell {

class Clock;
class SoundCatalogue;
class TitleBar;
class UiLayer;

// What a popup window shows for a ringing alarm: the popup title bar, the
// alarm's name, the time it rang (taken once), and "稍后提醒", over a
// background colour that drifts to a new random colour every two seconds.
// The alarm's sound loops until the window is destroyed; the view never
// closes itself.
class AlarmPopupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int colorIntervalMs = 2000;
    static constexpr int colorFadeMs = 2000;

    // Reads the window's start parameters from the layer; sounds is the
    // window's own sound catalogue.
    AlarmPopupView(UiLayer& layer, SoundCatalogue& sounds, QWidget* parent = nullptr);
    ~AlarmPopupView() override;

    bool hasAlarm() const { return hasAlarm_; }
    QString popupId() const { return popupId_; }
    QString title() const { return title_; }
    QJsonValue alarmId() const { return alarmId_; }
    QString timeText() const { return timeText_; }
    // The colour the background is drifting to, "#" and six of 0-9a-f.
    QString targetColorName() const { return targetColor_; }
    // The colour painted right now.
    QColor backgroundColor() const { return color_; }

    TitleBar* titleBar() const { return titleBar_; }
    QPushButton* laterButton() const { return later_; }

    // "#" followed by six characters drawn uniformly from 0-9a-f.
    static QString randomColorName();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void readStartParams();
    void changeColor();
    void scheduleColorChange();
    void laterMind();
    void retranslate();
    void fitTitle();

    UiLayer& layer_;
    Clock& clock_; // the program's clock; it outlives every window
    SoundCatalogue& sounds_;
    bool hasAlarm_ = false;
    QString popupId_;
    QString title_;
    QJsonValue alarmId_ = QString();
    QString timeText_;
    QColor color_;
    QString targetColor_;
    QVariantAnimation* fade_;
    int colorTimer_ = 0;
    bool laterSent_ = false;

    TitleBar* titleBar_ = nullptr;
    QLabel* name_;
    QLabel* time_;
    QPushButton* later_;
};

} // namespace brimbell
