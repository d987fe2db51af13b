// SPDX-License-Identifier: MIT
#pragma once

#include <QSpinBox>

namespace brimbell {

// An integer box with small step buttons. Typing can only give digits;
// when editing ends, a value below the minimum becomes the minimum, one
// above the maximum the maximum, and an emptied box shows its last value
// again, so the box always holds a whole number in range.
class NumberBox : public QSpinBox {
    Q_OBJECT
public:
    explicit NumberBox(QWidget* parent = nullptr);
    NumberBox(int minimum, int maximum, int width, QWidget* parent = nullptr);

    // Width in logical pixels (fixed); 0 leaves it to the layout.
    void setBoxWidth(int px);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

} // namespace brimbell
