// SPDX-License-Identifier: MIT
#include "ui/editing/views/digit_input_time.h"

#include "ui/editing/digit_input_rules.h"
#include "ui/editing/views/digit_input_pop.h"
#include "ui/kit/icons.h"
#include "ui/kit/popover.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

namespace brimbell {

DigitInputTime::DigitInputTime(const QString& value, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), value_(value) {
    setObjectName(QStringLiteral("digitInputTime"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    edit_->setObjectName(QStringLiteral("digitInputTimeEdit"));
    edit_->setFixedWidth(boxWidth);
    edit_->setMinimumHeight(32);
    edit_->setText(value);
    // The clock only decorates: a label, not an action (whose button would
    // be an unnamed, do-nothing button to a screen reader). A click on it
    // reaches the box and opens the keypad like a click on the text.
    clock_ = new QLabel(edit_);
    clock_->setObjectName(QStringLiteral("digitInputTimeClock"));
    clock_->setPixmap(Icons::icon(QStringLiteral("clock"), Theme::textSecondary)
                          .pixmap(QSize(clockSize, clockSize), devicePixelRatioF()));
    clock_->setFixedSize(clockSize, clockSize);
    clock_->setFocusPolicy(Qt::NoFocus);
    clock_->setAttribute(Qt::WA_TransparentForMouseEvents);
    edit_->setTextMargins(clockInset + clockSize + clockGap, 0, 0, 0);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);

    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString cut = DigitInputRules::cutBlanks(typed);
        if (cut == typed)
            return;
        const int cursor = qMax(0, int(edit_->cursorPosition() - (typed.size() - typed.trimmed().size())));
        edit_->setText(cut);
        edit_->setCursorPosition(qMin(cursor, int(cut.size())));
    });
    // Focus loss and Enter; not the opening of our own pop-over, whose
    // parent is the box.
    connect(edit_, &QLineEdit::editingFinished, this, [this] {
        if (!isPopoverOpen())
            validateNow();
    });
}

DigitInputTime::~DigitInputTime() {
    // The card lives in the window, not in this widget: it goes with it.
    if (popover_) {
        popover_->disconnect(this);
        delete popover_.data();
    }
}

QString DigitInputTime::text() const {
    return edit_->text();
}

void DigitInputTime::setValue(const QString& value) {
    if (value == value_ && edit_->text() == value)
        return;
    value_ = value;
    edit_->setText(value);
    validateNow();
}

bool DigitInputTime::isPopoverOpen() const {
    return popover_ && popover_->isVisible();
}

void DigitInputTime::openPopover() {
    if (isPopoverOpen() || !isEnabled())
        return;
    if (!popover_) {
        popover_ = new Popover(edit_);
        popover_->setObjectName(QStringLiteral("digitInputTimePopover"));
        popover_->setGap(8);
        keypad_ = new DigitInputPop(false);
        // The focus stays in the box while the keys are pressed, so that Tab
        // and a click elsewhere leave the entry and close the keypad.
        keypad_->setFocusPolicy(Qt::NoFocus);
        popover_->setContent(keypad_);
        keypad_->installEventFilter(this);
        connect(keypad_, &DigitInputPop::keyPressed, this, &DigitInputTime::onKey);
        connect(popover_, &Popover::closed, this, [this] {
            // Closed by a press (outside the card, maybe on this very box):
            // the release of that press must not open it again.
            if (QApplication::mouseButtons() != Qt::NoButton) {
                justClosed_ = true;
                QTimer::singleShot(0, this, [this] { justClosed_ = false; });
            }
            validateNow();
        });
    }
    // Keys overwrite the time from its first digit on.
    keyPosition_ = 0;
    popover_->showBeside(edit_, Popover::Side::Auto);
}

void DigitInputTime::closePopover() {
    if (isPopoverOpen())
        popover_->hide();
}

void DigitInputTime::onKey(const QVariant& key) {
    // The keypad here has no backspace; anything but a digit is ignored.
    if (key.typeId() != QMetaType::Int)
        return;
    const DigitInputRules::KeyResult r = DigitInputRules::keyPress(edit_->text(), keyPosition_, key.toInt());
    edit_->setText(r.text);
    keyPosition_ = r.position;
}

void DigitInputTime::validateNow() {
    const QString valid = DigitInputRules::validate(edit_->text());
    if (edit_->text() != valid)
        edit_->setText(valid);
    if (valid == value_)
        return;
    value_ = valid;
    Q_EMIT valueChanged(valid);
}

bool DigitInputTime::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::Resize)
            clock_->move(clockInset, (edit_->height() - clockSize) / 2);
        // On release, so that the click is over before the pop-over takes
        // the mouse.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && !justClosed_ &&
                edit_->rect().contains(me->position().toPoint()))
                openPopover();
        } else if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->key() == Qt::Key_Down && ke->modifiers() == Qt::NoModifier) {
                openPopover();
                return true;
            }
            // Enter ends the keying (and validates, as the close does).
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && isPopoverOpen())
                closePopover();
        } else if (event->type() == QEvent::FocusOut && isPopoverOpen()) {
            // The focus left the entry (Tab, a click elsewhere): the keypad
            // goes with it. Another window taking the focus leaves it open.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                closePopover();
        }
    }
    if (watched == keypad_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            closePopover();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brimbell
