// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace brimbell {

class DigitInputTime;
class IconButton;

// A list of times (`digitInputTimeGroup`), one time entry per row. Every row
// has a remove button while there are at least two; the last row has an add
// button that appends "00:00". No limit, no sorting, duplicates kept. The
// widget holds its own copy of the list, never empty, and reports the whole
// list after every change it makes; a list set from outside that holds the
// same texts in the same order is not reported back.
class DigitInputTimeGroup : public QWidget {
    Q_OBJECT
public:
    explicit DigitInputTimeGroup(QWidget* parent = nullptr);

    QStringList times() const { return times_; }
    // Takes the list (an empty one becomes one entry "00:00"); reports
    // nothing.
    void setTimes(const QStringList& times);

    int rowCount() const { return int(rows_.size()); }
    DigitInputTime* entry(int row) const;
    // Null on rows that show none.
    IconButton* removeButton(int row) const;
    IconButton* addButton() const;

    // What screen readers call each time box and the rows' + and × buttons
    // (the owner's catalogue texts); rows added later get them too.
    void setAccessibleTexts(const QString& time, const QString& add, const QString& remove);

    void addRow();
    void removeRow(int row);

Q_SIGNALS:
    void timesChanged(const QStringList& times);

private:
    struct Row {
        QWidget* widget;
        DigitInputTime* entry;
        IconButton* remove;
        IconButton* add;
    };
    Row makeRow(const QString& time);
    void rebuild();
    void updateButtons();
    void nameRow(const Row& row);
    int rowOf(const DigitInputTime* entry) const;

    QVBoxLayout* layout_;
    QString timeName_;
    QString addName_;
    QString removeName_;
    QList<Row> rows_;
    QStringList times_;
};

} // namespace brimbell
