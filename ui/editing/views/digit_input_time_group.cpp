// SPDX-License-Identifier: MIT
#include "ui/editing/views/digit_input_time_group.h"

#include "ui/editing/digit_input_rules.h"
#include "ui/editing/views/digit_input_time.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brimbell {

// Keeps two parallel lists, where times_[i] is the text behind rows_[i], and turns what the rows
// report into timesChanged with the whole list. setTimes replaces the texts and rebuilds the rows
// silently. A change in an entry is traced to its row by rowOf and written into times_. addRow and
// removeRow alter both lists, then refresh the buttons, and emit last, so a listener sees them in
// step. The constructor starts with one zero time, because neither list may be empty.
DigitInputTimeGroup::DigitInputTimeGroup(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("digitInputTimeGroup"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    times_ = {DigitInputRules::zeroTime()};
    rebuild();
}

// The comparison is with times_, not with what the boxes display, so setting an equal list leaves
// a half-typed entry untouched. A different list replaces every row.
void DigitInputTimeGroup::setTimes(const QStringList& times) {
    const QStringList wanted = times.isEmpty() ? QStringList{DigitInputRules::zeroTime()} : times;
    // The owner giving back what we reported is no change: no echo.
    if (wanted == times_)
        return;
    times_ = wanted;
    rebuild();
}

DigitInputTime* DigitInputTimeGroup::entry(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row).entry : nullptr;
}

IconButton* DigitInputTimeGroup::removeButton(int row) const {
    if (row < 0 || row >= rows_.size())
        return nullptr;
    // isHidden() looks at the button's own flag, so the answer is right even while the group
    // itself is not yet on screen.
    IconButton* b = rows_.at(row).remove;
    return b && !b->isHidden() ? b : nullptr;
}

IconButton* DigitInputTimeGroup::addButton() const {
    return rows_.isEmpty() ? nullptr : rows_.last().add;
}

// Builds a row without registering it: the caller adds the widget to layout_ and the row to rows_.
// The entry and both buttons are children of row.widget and are deleted with it.
DigitInputTimeGroup::Row DigitInputTimeGroup::makeRow(const QString& time) {
    Row row;
    row.widget = new QWidget(this);
    row.widget->setObjectName(QStringLiteral("digitInputTimeRow"));
    auto* h = new QHBoxLayout(row.widget);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    row.entry = new DigitInputTime(time, row.widget);
    h->addWidget(row.entry);
    row.remove = new IconButton(QStringLiteral("close"), row.widget);
    row.remove->setObjectName(QStringLiteral("digitInputTimeRemove"));
    row.remove->setColors(Theme::textSecondary, Theme::error);
    row.remove->setIconSize(14);
    h->addWidget(row.remove);
    row.add = new IconButton(QStringLiteral("plus"), row.widget);
    row.add->setObjectName(QStringLiteral("digitInputTimeAdd"));
    row.add->setColors(Theme::accent, Theme::accentHover);
    row.add->setIconSize(16);
    h->addWidget(row.add);
    h->addStretch(1);

    DigitInputTime* entry = row.entry;
    // The entry is captured, not its index, because removals shift rows: when row 0 of three goes,
    // the last entry moves from 2 to 1.
    connect(entry, &DigitInputTime::valueChanged, this, [this, entry](const QString& value) {
        const int i = rowOf(entry);
        // A removed row lives on until its deferred deletion; a late report from it finds no index
        // and is dropped.
        if (i < 0)
            return;
        times_[i] = value;
        Q_EMIT timesChanged(times_);
    });
    connect(row.remove, &IconButton::clicked, this, [this, entry] { removeRow(rowOf(entry)); });
    connect(row.add, &IconButton::clicked, this, [this] { addRow(); });
    nameRow(row);
    return row;
}

void DigitInputTimeGroup::setAccessibleTexts(const QString& time, const QString& add, const QString& remove) {
    timeName_ = time;
    addName_ = add;
    removeName_ = remove;
    for (const Row& row : std::as_const(rows_))
        nameRow(row);
}

void DigitInputTimeGroup::nameRow(const Row& row) {
    // While the time name is empty, none of the three texts is applied.
    if (timeName_.isEmpty())
        return;
    row.entry->lineEdit()->setAccessibleName(timeName_);
    row.add->setToolTip(addName_);
    row.remove->setToolTip(removeName_);
}

void DigitInputTimeGroup::rebuild() {
    for (const Row& r : std::as_const(rows_)) {
        // Deletion is deferred, so the old rows are hidden at once to keep them from showing
        // beside the new ones.
        r.widget->hide();
        r.widget->deleteLater();
    }
    rows_.clear();
    for (const QString& t : std::as_const(times_)) {
        Row r = makeRow(t);
        layout_->addWidget(r.widget);
        rows_.append(r);
    }
    updateButtons();
}

void DigitInputTimeGroup::addRow() {
    times_.append(DigitInputRules::zeroTime());
    Row r = makeRow(times_.last());
    layout_->addWidget(r.widget);
    rows_.append(r);
    updateButtons();
    Q_EMIT timesChanged(times_);
}

void DigitInputTimeGroup::removeRow(int row) {
    // Also catches the -1 of rowOf, and keeps the last remaining row.
    if (row < 0 || row >= rows_.size() || rows_.size() < 2)
        return;
    // Both lists shrink before the hide, which can take the focus from the box and make it
    // validate; rowOf then no longer finds it.
    const Row r = rows_.takeAt(row);
    times_.removeAt(row);
    r.widget->hide();
    // The call may come from a click on this row's own button, which must survive until its signal
    // has returned.
    r.widget->deleteLater();
    updateButtons();
    Q_EMIT timesChanged(times_);
}

// With three rows, all three show remove and only row 2 shows add; with one row, only add is
// shown.
void DigitInputTimeGroup::updateButtons() {
    const bool many = rows_.size() >= 2;
    for (int i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_.at(i);
        r.remove->setVisible(many);
        r.add->setVisible(i == rows_.size() - 1);
    }
}

int DigitInputTimeGroup::rowOf(const DigitInputTime* entry) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).entry == entry)
            return i;
    return -1;
}

} // namespace brimbell
