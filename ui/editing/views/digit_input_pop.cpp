// SPDX-License-Identifier: MIT
#include "ui/editing/views/digit_input_pop.h"

#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace brimbell {

namespace {

// One key: a soft rounded face that lights up in the accent colour.
class PadKey : public QAbstractButton {
public:
    // The value is kept apart from the text because the "x" key shows an icon and has no text. The
    // key takes no focus, so a click leaves the keyboard focus where it was.
    PadKey(const QString& value, QWidget* parent) : QAbstractButton(parent), value_(value) {
        setObjectName(QStringLiteral("digitKey_") + value);
        setText(value == QLatin1String("x") ? QString() : value);
        setAccessibleName(value);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(DigitInputPop::keyWidth, DigitInputPop::keyHeight);
        // Makes Qt repaint the key when the pointer enters or leaves, which paintEvent needs
        // because it picks its colours from underMouse().
        setAttribute(Qt::WA_Hover);
    }
    QString value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset of half a pixel keeps the smoothed edge inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::radius, Theme::radius);
        const bool hover = underMouse();
        // Pressed is tested before hover, as a key held by the mouse is usually both.
        p.fillPath(path, isDown() ? Theme::accentSoft.darker(104)
                         : hover  ? Theme::accentSoft
                                  : Theme::backgroundSoft);
        const QColor ink = isDown() || hover ? Theme::accent : Theme::text;
        if (value_ == QLatin1String("x")) {
            const int px = 16;
            p.drawPixmap((width() - px) / 2, (height() - px) / 2,
                         Icons::pixmap(QStringLiteral("chevron-left"), {px, px}, ink, devicePixelRatioF()));
            return;
        }
        QFont f = font();
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString value_;
};

} // namespace

// Lays the keys out in a grid of three columns and turns clicks and typed keys into the same
// keyPressed signal. The pad itself takes the focus so that keyPressEvent gets the typing.
DigitInputPop::DigitInputPop(bool hasBackspace, QWidget* parent)
    : QWidget(parent), hasBackspace_(hasBackspace) {
    setObjectName(QStringLiteral("digitInputPop"));
    setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const QStringList cells = {
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
        QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
        QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
        QString(),           QStringLiteral("0"), hasBackspace ? QStringLiteral("x") : QString()};
    // The list index gives the cell: "0" is at index 10, so row 10 / 3 = 3 and column 10 % 3 = 1,
    // below the 8.
    for (int i = 0; i < int(cells.size()); ++i) {
        const QString value = cells.at(i);
        if (value.isEmpty()) {
            // A blank cell holds its place and takes no clicks.
            auto* blank = new QWidget(this);
            blank->setObjectName(QStringLiteral("digitKeyBlank"));
            blank->setFixedSize(keyWidth, keyHeight);
            grid->addWidget(blank, i / 3, i % 3);
            blanks_.append(blank);
            continue;
        }
        auto* key = new PadKey(value, this);
        grid->addWidget(key, i / 3, i % 3);
        keys_.append(key);
        // Digits are sent as an int and backspace as the string "x", so a receiver can tell them
        // apart by the variant's type.
        connect(key, &QAbstractButton::clicked, this, [this, value] {
            if (value == QLatin1String("x"))
                Q_EMIT keyPressed(QVariant(value));
            else
                Q_EMIT keyPressed(QVariant(value.toInt()));
        });
    }
}

// The cast holds because the constructor puts nothing but PadKey objects into keys_. Blank cells
// are kept elsewhere, so asking for "x" on a pad without backspace returns null.
QAbstractButton* DigitInputPop::key(const QString& value) const {
    for (QAbstractButton* k : keys_)
        if (static_cast<PadKey*>(k)->value() == value)
            return k;
    return nullptr;
}

// Qt numbers the digit keys in sequence, so Key_7 - Key_0 gives 7. Other keys, and backspace on a
// pad without it, go to the base class, which leaves them for the parent widget.
void DigitInputPop::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        Q_EMIT keyPressed(QVariant(k - Qt::Key_0));
        event->accept();
        return;
    }
    if (k == Qt::Key_Backspace && hasBackspace_) {
        Q_EMIT keyPressed(QVariant(QStringLiteral("x")));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace brimbell
