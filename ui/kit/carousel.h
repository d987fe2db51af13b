// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>

class QPainter;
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

// The carousel's behaviour for a few short texts painted by their owner
// instead of one widget per slide: for rows of long lists, where a widget
// tree per row costs more than the row itself. The same loop, autoplay on
// the injected clock, cross-fade and dots as Carousel's; the owner paints
// it into an area of its own, passes clicks on (dotAt), repaints on
// changed() and says whether it can be seen (moves are animated only then).
class TextCarousel : public QObject {
    Q_OBJECT
public:
    explicit TextCarousel(Clock& clock, QObject* parent = nullptr);
    ~TextCarousel() override;

    void setTexts(const QStringList& texts);
    QStringList texts() const { return texts_; }
    int count() const { return int(texts_.size()); }
    QString currentText() const { return texts_.value(current_); }

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    void next();
    void previous();

    bool dotsShown() const { return count() > 1; }
    // Centre of dot i for an area of the given size (area coordinates).
    QPoint dotCenter(int index, const QSize& area) const;
    // The dot at pos in area coordinates, or -1.
    int dotAt(const QPoint& pos, const QSize& area) const;
    // The height the texts take above the dots' strip.
    int slideHeight(int areaHeight) const;

    void setAutoplayInterval(int ms);
    int autoplayInterval() const { return intervalMs_; }
    bool isAutoplayRunning() const { return timerId_ != 0; }
    void setTransitionMs(int ms) { transitionMs_ = qMax(0, ms); }
    bool isMoving() const;
    void setShown(bool shown);

    // The current text (and while fading, the one leaving) elided to the
    // area's width, and the dots below them; dimming (0 none) moves their
    // colours toward the theme's background, for a row that is off. An
    // owner that keeps its texts' cut forms may hand in elide (text, width)
    // to answer as the font's metrics would; else they are cut afresh.
    using Elide = std::function<QString(const QString& text, int width)>;
    void paint(QPainter& p, const QRect& area, const QFont& font, const QColor& color, qreal dimming = 0.0,
               const Elide& elide = {}) const;

Q_SIGNALS:
    void changed();
    void currentChanged(int index);

private:
    void goTo(int index);
    void restartTimer();
    void stopTimer();

    Clock& clock_;
    QStringList texts_;
    int current_ = -1;
    int leaving_ = -1;
    qreal progress_ = 1.0;
    int intervalMs_ = 0;
    int timerId_ = 0;
    int transitionMs_ = 300;
    bool shown_ = false;
    QVariantAnimation* animation_ = nullptr; // made on the first animated move
};

} // namespace brimbell
