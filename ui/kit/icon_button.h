// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace brimbell {

// A flat square button showing one kit icon, tinted per state: grey at
// rest, accent (or the hover colour given) under the mouse, a soft
// background when hovered and pressed. Checkable buttons show their
// checked state in the accent colour.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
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
    int iconPx_ = 18;
    int buttonPx_ = 28;
    QColor normal_;
    QColor hover_;
    QColor hoverBackground_;
    QColor hoverBackgroundIcon_;
    qreal opacity_ = 1.0;
    bool hovered_ = false;
};

} // namespace brimbell
