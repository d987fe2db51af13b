// SPDX-License-Identifier: MIT
#include "ui/kit/number_box.h"

#include <QLineEdit>

namespace brimbell {

// Lets a spin box hold a half-typed number and corrects it when editing ends. validate refuses
// characters that can never be part of a number but lets an empty or out-of-range text stand as
// intermediate, and fixup then turns such text into a value in range.
NumberBox::NumberBox(QWidget* parent) : QSpinBox(parent) {
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setAccelerated(true);
    setMinimumHeight(32);
    lineEdit()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
}

NumberBox::NumberBox(int minimum, int maximum, int width, QWidget* parent) : NumberBox(parent) {
    setRange(minimum, maximum);
    setBoxWidth(width);
}

void NumberBox::setBoxWidth(int px) {
    if (px > 0) {
        setFixedWidth(px);
    } else {
        // A fixed width sets both limits, so both have to be released.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

QValidator::State NumberBox::validate(QString& input, int& pos) const {
    const QString body = input.trimmed();
    if (body.isEmpty())
        return QValidator::Intermediate;
    // Only digits (and a leading minus where the range allows it).
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // isDigit also accepts digits of other scripts; the second test keeps to ASCII.
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (i == 0 && c == u'-' && minimum() < 0)
            continue;
        return QValidator::Invalid;
    }
    if (body == QLatin1String("-"))
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong v = body.toLongLong(&ok);
    if (!ok)
        return QValidator::Invalid; // too long for a number at all
    // With a range of 10 to 60, "3" has to be allowed on the way to "30".
    if (v < minimum() || v > maximum())
        return QValidator::Intermediate;
    Q_UNUSED(pos);
    return QValidator::Acceptable;
}

void NumberBox::fixup(QString& input) const {
    const QString body = input.trimmed();
    bool ok = false;
    const qlonglong v = body.toLongLong(&ok);
    if (body.isEmpty() || !ok) {
        input = textFromValue(value());
        return;
    }
    // Limited while still 64 bits wide, so 5000000000 becomes the maximum instead of wrapping in
    // the cast.
    input = textFromValue(int(qBound(qlonglong(minimum()), v, qlonglong(maximum()))));
}

} // namespace brimbell
