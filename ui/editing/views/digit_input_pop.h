// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

class QAbstractButton;

namespace brimbell {

// The keypad (`digitInputPop`): four rows of keys, 1 2 3 / 4 5 6 / 7 8 9 /
// blank, 0, backspace. The bottom-left cell is always blank; the
// bottom-right one is a backspace reporting "x" unless hasBackspace is
// false, when it is blank too. Digit keys on the keyboard press the keys as
// well while the keypad has focus.
class DigitInputPop : public QWidget {
    Q_OBJECT
public:
    explicit DigitInputPop(bool hasBackspace = true, QWidget* parent = nullptr);

    bool hasBackspace() const { return hasBackspace_; }
    // The key of a digit 0..9, or of "x" (null without a backspace).
    QAbstractButton* key(const QString& value) const;
    // The cells that are not keys, in grid order.
    QList<QWidget*> blankCells() const { return blanks_; }

    static constexpr int keyWidth = 48;
    static constexpr int keyHeight = 36;

Q_SIGNALS:
    // The digit as an int, or the text "x" for backspace.
    void keyPressed(const QVariant& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool hasBackspace_;
    QList<QAbstractButton*> keys_;
    QList<QWidget*> blanks_;
};

} // namespace brimbell
