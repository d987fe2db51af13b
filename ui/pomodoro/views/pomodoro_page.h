// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/dialog.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QLabel;
class QLayout;
class QVBoxLayout;
class QPushButton;

namespace brimbell {

class Clock;
class Drawer;
class PomodoroFxLayer;
class PomodoroMgr;
class RingPicker;
class SoundCatalogue;
class TomatoCounter;
class UiLayer;

// The main window's pomodoro view: the clock, the phase, the round start /
// stop button, the good and bad tomato counters, the sounds drawer, and the
// celebrations of a counter that grows (a good tomato rolling round the page
// into its counter, a bad one splattering on its counter). It shows the
// timer's state from its events; the animations run only while the page is
// the view on show, otherwise the numbers follow at once.
class PomodoroPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int tomatoPx = 28;
    static constexpr int rollMargin = 16;
    static constexpr int rollMs = 2200;
    static constexpr int approachMs = 480;
    static constexpr int shrinkMs = 180;
    static constexpr int goodBounceMs = 520;
    static constexpr int fallMs = 420;
    static constexpr int squashMs = 420;
    static constexpr int ringMs = 380;
    static constexpr int particleCount = 12;
    static constexpr int hitDelayMs = 220;
    static constexpr int hitMs = 420;
    static constexpr int buttonPx = 96;
    static constexpr int drawerWidth = 320;

    PomodoroPage(UiLayer& layer, PomodoroMgr& mgr, SoundCatalogue& sounds, QWidget* parent = nullptr);
    ~PomodoroPage() override;

    // The last state received from the timer.
    bool running() const { return running_; }
    QString phase() const { return phase_; }
    double remaining() const { return remaining_; }
    int goodCount() const { return goodCount_; }
    int badCount() const { return badCount_; }
    QJsonValue focusRing() const { return focusRing_; }
    QJsonValue breakRing() const { return breakRing_; }
    // What the counters show; behind the counts while an animation runs.
    int displayGoodCount() const { return displayGoodCount_; }
    int displayBadCount() const { return displayBadCount_; }
    bool goodFxBusy() const { return goodFxBusy_; }
    bool badFxBusy() const { return badFxBusy_; }
    bool goodBounce() const { return goodBounce_; }
    bool badHit() const { return badHit_; }
    bool showRingDrawer() const;

    QString statusText() const;
    QString clockText() const { return clockTextFor(remaining_); }
    // "MM:SS" of the whole seconds left, never below 00:00.
    static QString clockTextFor(double remaining);

    void applyState(const QJsonObject& snapshot);
    void onTick(const QJsonObject& payload);
    void onCountGained(const QJsonObject& payload);
    void onMainBtnClicked();
    void onFocusRingChanged(const QJsonValue& sound);
    void onBreakRingChanged(const QJsonValue& sound);
    void onClearClicked(const QString& kind);
    // The page is the view on show in its window (whether or not the window
    // itself is on screen).
    bool isUiVisible() const;

    void playGoodRoll();
    void playBadSplat();

    // The parts, for the tests and the picture-taking.
    QAbstractButton* mainButton() const { return mainButton_; }
    QPushButton* settingsButton() const { return settingsButton_; }
    QString clockShown() const;
    QLabel* statusLabel() const { return status_; }
    TomatoCounter* goodCounter() const { return goodCounter_; }
    TomatoCounter* badCounter() const { return badCounter_; }
    PomodoroFxLayer* fxLayer() const { return fx_; }
    Drawer* ringDrawer() const { return drawer_; }
    RingPicker* focusPicker() const { return focusPicker_; }
    RingPicker* breakPicker() const { return breakPicker_; }
    QPushButton* clearButton(const QString& kind) const;
    QLabel* trueCountLabel(const QString& kind) const;
    Dialog* clearDialog() const { return clearDialog_; }
    void openRingDrawer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLayout* buildToolbar();
    void buildFace(QVBoxLayout* column);
    void buildDrawer();
    void refreshView();
    void retranslate();
    void finishGoodRoll();
    void splatAt(const QPointF& land, qint64 landed);
    void throwParticles(const QPointF& centre, qint64 landed);
    void finishBadSplat();
    // A counter's box in page coordinates.
    QRectF counterRect(const TomatoCounter* counter) const;

    UiLayer& layer_;
    Clock& clock_;
    PomodoroMgr& mgr_;
    SoundCatalogue& sounds_;
    QList<int> busIds_;

    bool running_ = false;
    QString phase_ = QStringLiteral("idle");
    double remaining_ = 1500;
    int goodCount_ = 0;
    int badCount_ = 0;
    QJsonValue focusRing_ = QJsonValue::Null;
    QJsonValue breakRing_ = QJsonValue::Null;
    int displayGoodCount_ = 0;
    int displayBadCount_ = 0;
    bool goodFxBusy_ = false;
    bool badFxBusy_ = false;
    bool goodBounce_ = false;
    bool badHit_ = false;
    int badParticlesLeft_ = 0;
    QList<int> fxTimers_;

    QLabel* title_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QWidget* clockView_ = nullptr;
    QLabel* status_ = nullptr;
    QAbstractButton* mainButton_ = nullptr;
    TomatoCounter* goodCounter_ = nullptr;
    TomatoCounter* badCounter_ = nullptr;
    PomodoroFxLayer* fx_ = nullptr;
    Drawer* drawer_ = nullptr;
    RingPicker* focusPicker_ = nullptr;
    RingPicker* breakPicker_ = nullptr;
    QPushButton* clearGood_ = nullptr;
    QPushButton* clearBad_ = nullptr;
    QLabel* trueGood_ = nullptr;
    QLabel* trueBad_ = nullptr;
    QPointer<Dialog> clearDialog_;
    // Answers of animations that end after the page went find nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brimbell
