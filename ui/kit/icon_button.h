// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QColor>

class QPainter;

namespace brimbell {

// A flat square button showing one kit icon, tinted per state: grey at
// rest, accent (or the hover colour given) under the mouse, a soft
// background when hovered and pressed. Checkable buttons show their
// checked state in the accent colour.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    // Everything a button's picture depends on, so that a row can paint a
    // button that is not a widget (yet) exactly as the widget would.
    struct Look {
        QString iconName;
        int iconPx = 18;
        QColor normal;
        QColor hover;
        QColor hoverBackground;
        QColor hoverBackgroundIcon;
        qreal opacity = 1.0;
        bool enabled = true;
        bool hovered = false;
        bool down = false;
        bool checked = false;
        bool focusRing = false;
    };
    static constexpr int defaultIconPx = 18;
    static constexpr int defaultButtonPx = 28;

    // The look of a new button showing iconName, at rest.
    static Look restingLook(const QString& iconName);
    // Paints a button of the given look into rect (in p's coordinates);
    // dpr is the device pixel ratio of what p paints on.
    static void paint(QPainter& p, const QRect& rect, const Look& look, qreal dpr);

    explicit IconButton(const QString& iconName, QWidget* parent = nullptr);

    QString iconName() const { return iconName_; }
    void setIconName(const QString& name);
    void setIconSize(int px);
    void setButtonSize(int px);
    void setColors(const QColor& normal, const QColor& hover);
    // Hover background colour; an invalid colour keeps the theme's.
    void setHoverBackground(const QColor& background, const QColor& hoverIconColor = QColor());
    // Painted this much seen (1 fully), for a row that dims its controls.
    void setPaintOpacity(qreal opacity);
    qreal paintOpacity() const { return opacity_; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString iconName_;
    int iconPx_ = defaultIconPx;
    int buttonPx_ = defaultButtonPx;
    QColor normal_;
    QColor hover_;
    QColor hoverBackground_;
    QColor hoverBackgroundIcon_;
    qreal opacity_ = 1.0;
    bool hovered_ = false;
};

} // namespace brimbell
