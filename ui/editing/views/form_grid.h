// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

class QGridLayout;
class QLabel;
class QWidget;

namespace brimbell {

class MessageCatalogue;

// The editors' form: a column of labels 80 pixels wide, right-aligned with
// the first line of their field, and a column of fields. Rows can be shown
// and hidden as the working copy changes.
class FormGrid {
public:
    static constexpr int labelWidth = 80;
    static constexpr int lineHeight = 32;

    // Lays the form out on host (which must have no layout yet).
    explicit FormGrid(QWidget* host);

    // label: a catalogue key when translate is true (retranslated on a
    // language switch), else shown as it is. expand: the field takes the
    // column's width (up to its maximum) instead of its own. Answers the
    // row's index.
    int addRow(MessageCatalogue& catalogue, const QString& label, QWidget* field, bool translate,
               bool expand = false);
    // A widget across both columns.
    int addWide(QWidget* widget);
    void setRowVisible(int row, bool visible);
    bool isRowVisible(int row) const;
    QLabel* label(int row) const;
    QWidget* field(int row) const;
    int rowCount() const { return int(rows_.size()); }
    QGridLayout* layout() const { return grid_; }

private:
    struct Row {
        QLabel* label;
        QWidget* field;
    };
    QGridLayout* grid_;
    QList<Row> rows_;
};

} // namespace brimbell
