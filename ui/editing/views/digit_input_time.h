// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/popover.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace brimbell {

class DigitInputPop;

// One time of day (`digitInputTime`): a text box, and a keypad in a
// pop-over beside it (where it covers the least of the form) that
// overwrites the time digit by digit from the left; it closes when the
// focus leaves the box. The box also takes typing by hand. The bound value changes only
// after validation: when the pop-over closes, when the box loses focus (or
// Enter is pressed), and when the owner sets another value; until then the
// display may run ahead of it.
class DigitInputTime : public QWidget {
    Q_OBJECT
public:
    // Takes value as it is; the first validation comes later.
    explicit DigitInputTime(const QString& value = QString(), QWidget* parent = nullptr);
    ~DigitInputTime() override;

    QString value() const { return value_; }
    QString text() const;
    // A change from outside: the value is taken, validated, shown, and
    // reported when validation changed it.
    void setValue(const QString& value);

    int keyPosition() const { return keyPosition_; }
    QLineEdit* lineEdit() const { return edit_; }
    void openPopover();
    void closePopover();
    bool isPopoverOpen() const;
    // Null until the pop-over first opens.
    Popover* popover() const { return popover_; }
    DigitInputPop* keypad() const { return keypad_; }

    static constexpr int boxWidth = 112;

Q_SIGNALS:
    void valueChanged(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onKey(const QVariant& key);
    void validateNow();

    static constexpr int clockSize = 16;
    static constexpr int clockInset = 8;
    static constexpr int clockGap = 2; // beyond the box's own padding

    QLineEdit* edit_;
    QLabel* clock_;
    QPointer<Popover> popover_;
    DigitInputPop* keypad_ = nullptr;
    QString value_;
    int keyPosition_ = 0;
    // The press that closed the pop-over must not open it again.
    bool justClosed_ = false;
};

} // namespace brimbell
