// SPDX-License-Identifier: MIT
#include "ui/editing/views/year_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/views/date_checker.h"
#include "ui/editing/views/month_checker.h"
#include "ui/editing/working_copy.h"

#include <QCheckBox>

namespace brimbell {

// Builds the rows of the yearly alarm's form: months, days, time, once and the lunar check box.
// Each picker writes its list into its own field of the working copy, and syncRows carries the
// copy's content back. The "cc" field drives the check box and both pickers, so they switch
// between lunar and solar together. The form is built in this constructor's body, where virtual
// calls already reach this class.
YearEditor::YearEditor(const EditorContext& context, const QString& category,
                       const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : AlarmEditor(context, AlarmKind::year, category, alarmInfo, parent) {
    buildForm();
}

void YearEditor::addKindRows(FormGrid& form) {
    months_ = new MonthChecker(context().layer.clock());
    // The stored list is bound before the signal is connected, so opening the form cannot count as
    // an edit. The day picker below follows the same order.
    months_->setList(workingCopy().value(QStringLiteral("freqMonth")));
    connect(months_, &ValueChecker::listChanged, this,
            [this](const QJsonArray& list) { workingCopy().set(QStringLiteral("freqMonth"), list); });
    // "哪月：", "哪天：" and "是否：" are shown as they are.
    form.addRow(catalogue(), QStringLiteral("哪月："), months_, false);

    days_ = new DateChecker(context().layer.clock());
    days_->setList(workingCopy().value(QStringLiteral("freqDate")));
    connect(days_, &ValueChecker::listChanged, this,
            [this](const QJsonArray& list) { workingCopy().set(QStringLiteral("freqDate"), list); });
    form.addRow(catalogue(), QStringLiteral("哪天："), days_, false);

    addTimeRow(form);
    addOnceRow(form);

    lunar_ = boundCheck(QStringLiteral("cc"), QStringLiteral("农历"), true);
    lunar_->setObjectName(QStringLiteral("lunarCheck"));
    form.addRow(catalogue(), QStringLiteral("是否："), lunar_, false);
}

// Uses the three widgets without a null test, so addKindRows must have run first.
void YearEditor::syncRows() {
    const QJsonObject& c = workingCopy().data();
    syncCheck(lunar_, QStringLiteral("cc"));
    // A missing or non-boolean field reads as false, which means solar.
    const bool lunar = c.value(QStringLiteral("cc")).toBool();
    if (months_->cc() != lunar)
        months_->setCc(lunar);
    if (days_->cc() != lunar)
        days_->setCc(lunar);
    if (months_->list() != c.value(QStringLiteral("freqMonth")))
        months_->setList(c.value(QStringLiteral("freqMonth")));
    if (days_->list() != c.value(QStringLiteral("freqDate")))
        days_->setList(c.value(QStringLiteral("freqDate")));
}

} // namespace brimbell
