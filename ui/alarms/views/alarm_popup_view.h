// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace brimbell {

class Clock;
class SoundCatalogue;
class TitleBar;
class UiLayer;

// The soft dark halo that keeps white text readable on light colours, as
// QGraphicsDropShadowEffect draws it, but blurred only when the widget it
// surrounds changes its look: the popup's background drifts all the time and
// repaints everything over it, and blurring on every frame was most of a
// ringing popup's CPU. Between changes the widget is not even drawn again.
// Its look is its size, font, palette, style sheet, state (enabled, under the
// mouse, down, checked) and text; a change of anything else is told with
// invalidate().
class CachedShadowEffect final : public QGraphicsDropShadowEffect {
public:
    explicit CachedShadowEffect(int blurRadius, QWidget* widget);
    void invalidate();
    // How often the halo was made: once, then once for each change of look.
    int blurCount() const { return blurs_; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    struct Look {
        QString text;
        QSize size;
        QString font;
        qint64 palette = 0;
        QString styleSheet;
        int state = 0;
        qreal pixelRatio = 1;
        bool operator==(const Look&) const = default;
    };
    Look lookNow(const QPainter& painter) const;

    QWidget* widget_;
    Look look_;
    QImage composed_; // halo and widget together, as the base class draws them
    QPoint corner_;   // where composed_ goes, from the widget's own corner
    int blurs_ = 0;
};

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
    // A slow colour drift looks smooth at 25 frames a second.
    static constexpr int fadeFrameMs = 40;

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
    void fadeStep();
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
    QColor fadeFrom_;
    QTimer* fade_;
    QElapsedTimer fadeClock_;
    int colorTimer_ = 0;
    bool laterSent_ = false;

    TitleBar* titleBar_ = nullptr;
    QLabel* name_;
    QLabel* time_;
    QPushButton* later_;
};

} // namespace brimbell
