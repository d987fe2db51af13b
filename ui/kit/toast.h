// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace brimbell {

// One message bubble: an icon of its kind and a text. Toaster places,
// times and fades them; the bubble never takes the mouse.
class Toast : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Success, Warning, Error };

    Toast(Kind kind, const QString& text, QWidget* parent);

    Kind kind() const { return kind_; }
    QString text() const { return text_; }
    // Widest a bubble may grow; longer texts wrap.
    void setMaximumTextWidth(int px);
    bool isFading() const { return fading_; }

    // Fade in (from transparent) or out (then delete itself).
    void fadeIn(int ms);
    void fadeOut(int ms);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int width) const;

    Kind kind_;
    QString text_;
    int maxTextWidth_ = 360;
    bool fading_ = false;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* animation_;
};

} // namespace brimbell
