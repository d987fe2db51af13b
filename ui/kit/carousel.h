// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace brimbell {

class Clock;

// Slides (any widgets) shown one at a time, looping from the last back to
// the first, with no arrows. Position dots sit inside the bottom edge (or
// none), only while there is more than one slide. Autoplay moves on every
// interval on the injected clock, again only with more than one slide; a
// move by hand or by a dot starts the interval afresh.
class Carousel : public QWidget {
    Q_OBJECT
public:
    enum class Dots { Inside, None };

    explicit Carousel(Clock& clock, QWidget* parent = nullptr);
    ~Carousel() override;

    // The carousel takes ownership of the slide.
    void addSlide(QWidget* slide);
    void clearSlides();
    int count() const { return int(slides_.size()); }
    QWidget* slide(int index) const;

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    void next();
    void previous();

    void setDots(Dots dots);
    Dots dots() const { return dots_; }
    bool dotsShown() const;
    // Centre of dot i in carousel coordinates (for clicks and tests).
    QPoint dotCenter(int index) const;

    // ms between moves; 0 (default) for none.
    void setAutoplayInterval(int ms);
    int autoplayInterval() const { return intervalMs_; }
    bool isAutoplayRunning() const { return timerId_ != 0; }
    // Length of the sliding move; 0 switches at once.
    void setTransitionMs(int ms) { transitionMs_ = qMax(0, ms); }
    // Slide: the slides move sideways. Fade: they cross-fade in place, so a
    // frame mid-way never shows a slide cut by the edge (short texts).
    enum class Transition { Slide, Fade };
    void setTransition(Transition t) { transition_ = t; }
    Transition transition() const { return transition_; }
    // The slides' height: the dots keep a strip of their own below them.
    int slideHeight() const;
    static constexpr int dotRoom = 13;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void goTo(int index, int direction);
    void layoutSlides(qreal progress);
    void restartTimer();
    void stopTimer();
    void onTimer();
    int dotAt(const QPoint& pos) const;
    void raiseDots();

    Clock& clock_;
    QList<QPointer<QWidget>> slides_;
    int current_ = -1;
    int leaving_ = -1;
    int direction_ = 1;
    Dots dots_ = Dots::Inside;
    int intervalMs_ = 0;
    int timerId_ = 0;
    int transitionMs_ = 300;
    Transition transition_ = Transition::Slide;
    QVariantAnimation* animation_;
    QWidget* dotBar_;
};

} // namespace brimbell
