// SPDX-License-Identifier: MIT
#include "ui/editing/views/form_grid.h"

#include "ui/core/message_catalogue.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace brimbell {

// Lays out labels and fields in a two-column grid and records each row's widgets in rows_. The
// index in rows_ is both the grid row and the number handed to callers. Rows are only appended,
// and hidden rather than removed, so an index stays valid for the later visibility and lookup
// calls.
FormGrid::FormGrid(QWidget* host) : grid_(new QGridLayout(host)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(14);
    grid_->setColumnMinimumWidth(0, labelWidth);
    grid_->setColumnStretch(0, 0);
    grid_->setColumnStretch(1, 1);
}

int FormGrid::addRow(MessageCatalogue& catalogue, const QString& text, QWidget* field, bool translate,
                     bool expand) {
    const int row = int(rows_.size());
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("formLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(labelWidth);
    label->setMinimumHeight(lineHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x51, 0x5A, 0x6E));
    label->setPalette(pal);
    // The field is called by its label (without the colon) for screen readers.
    const auto apply = [label, field](const QString& shown) {
        label->setText(shown);
        // One trailing colon, full-width or ASCII, is cut from the name: "Time:" is announced as
        // "Time".
        QString name = shown;
        if (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
            name.chop(1);
        field->setAccessibleName(name);
    };
    // With translate on, the callback looks the key up again on each run; it holds the catalogue
    // by reference, so the catalogue must outlive it.
    if (translate)
        retranslateWith(catalogue, label, [apply, text, &catalogue] { apply(catalogue.t(text)); });
    else
        apply(text);
    grid_->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignRight);
    QWidget* cell = field;
    if (expand) {
        // The field grows with the column up to its own maximum and stays
        // at the left; the label column keeps its 80 pixels.
        cell = new QWidget;
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        h->addWidget(field, 1);
        h->addStretch(0);
    }
    // Without a horizontal alignment the wrapper fills the column; AlignLeft keeps a field that
    // does not expand at its own width.
    grid_->addWidget(cell, row, 1, expand ? Qt::Alignment(Qt::AlignTop) : Qt::AlignTop | Qt::AlignLeft);
    // The row records the wrapper, so hiding it hides the whole cell, and field() answers the
    // wrapper for an expanded row. The accessible name still goes to the original field, which
    // apply captured earlier.
    field = cell;
    rows_.append({label, field});
    return row;
}

int FormGrid::addWide(QWidget* widget) {
    const int row = int(rows_.size());
    grid_->addWidget(widget, row, 0, 1, 2);
    // A wide row has no label, so label() answers null for it and setRowVisible has to check.
    rows_.append({nullptr, widget});
    return row;
}

void FormGrid::setRowVisible(int row, bool visible) {
    if (row < 0 || row >= rows_.size())
        return;
    if (QLabel* l = rows_.at(row).label)
        l->setVisible(visible);
    rows_.at(row).field->setVisible(visible);
}

bool FormGrid::isRowVisible(int row) const {
    // Tells whether the row itself was hidden, regardless of whether the form is on screen.
    return row >= 0 && row < rows_.size() && !rows_.at(row).field->isHidden();
}

QLabel* FormGrid::label(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row).label : nullptr;
}

QWidget* FormGrid::field(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row).field : nullptr;
}

} // namespace brimbell
