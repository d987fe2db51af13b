// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/picker_rules.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace brimbell {

class Clock;

// The common body of the three pickers: rows of values, each a cell that a
// click adds to or removes from the bound list (insertion keeps the list in
// the picker's order). A chosen value carries a check mark; the value of
// today carries a dot (the lunar day or month while cc is on).
class ValueChecker : public QWidget {
    Q_OBJECT
public:
    QJsonValue list() const { return list_; }
    // Binds a list (a value that is no list counts as none bound).
    void setList(const QJsonValue& list);
    bool isChecked(int value) const;

    bool cc() const { return cc_; }
    // Lunar or solar; today's mark follows at once.
    void setCc(bool cc);
    // The value that carries today's mark, -1 for none.
    int todayValue() const { return today_; }

    QAbstractButton* cell(int value) const;
    QList<int> values() const;

Q_SIGNALS:
    void listChanged(const QJsonArray& list);

protected:
    ValueChecker(PickerRules::Kind kind, const QList<QList<int>>& rows,
                 const std::function<QString(int)>& label, int cellWidth, Clock& clock, QWidget* parent);

private:
    void click(int value);
    void refresh();

    PickerRules::Kind kind_;
    Clock& clock_;
    QList<QAbstractButton*> cells_;
    QJsonValue list_ = QJsonValue::Undefined;
    bool cc_ = false;
    int today_ = -1;
};

} // namespace brimbell
