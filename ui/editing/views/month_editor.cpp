// SPDX-License-Identifier: MIT
#include "ui/editing/views/month_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/views/date_checker.h"
#include "ui/editing/views/help_mark.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/retranslate.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace brimbell {

MonthEditor::MonthEditor(const EditorContext& context, const QString& category,
                         const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : AlarmEditor(context, AlarmKind::month, category, alarmInfo, parent) {
    buildForm();
}

void MonthEditor::addKindRows(FormGrid& form) {
    MessageCatalogue& cat = catalogue();
    // "是否：", "哪天：" and "月末" are shown as they are.
    auto* lastDayRow = new QWidget;
    auto* h = new QHBoxLayout(lastDayRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    lastDay_ = boundCheck(QStringLiteral("isLastDay"), QStringLiteral("月末"), false);
    lastDay_->setObjectName(QStringLiteral("lastDayCheck"));
    h->addWidget(lastDay_);
    help_ = new HelpMark(lastDayRow);
    help_->setMaxTipWidth(270);
    retranslateWith(cat, help_, [this, &cat] {
        help_->setTip(
            cat.t(QStringLiteral("若勾选，系统会自动判断是否为最后一天，如2月28、2月29、小月30、大月31")));
    });
    h->addWidget(help_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    form.addRow(cat, QStringLiteral("是否："), lastDayRow, false);

    days_ = new DateChecker(context().layer.clock());
    days_->setList(workingCopy().value(QStringLiteral("freq")));
    connect(days_, &ValueChecker::listChanged, this,
            [this](const QJsonArray& list) { workingCopy().set(QStringLiteral("freq"), list); });
    dayRow_ = form.addRow(cat, QStringLiteral("哪天："), days_, false);

    addTimeRow(form);
    addOnceRow(form);

    lunar_ = boundCheck(QStringLiteral("cc"), QStringLiteral("农历"), true);
    lunar_->setObjectName(QStringLiteral("lunarCheck"));
    form.addRow(cat, QStringLiteral("是否："), lunar_, false);
}

bool MonthEditor::isDayRowShown() const {
    return form().isRowVisible(dayRow_);
}

void MonthEditor::syncRows() {
    const QJsonObject& c = workingCopy().data();
    syncCheck(lastDay_, QStringLiteral("isLastDay"));
    syncCheck(lunar_, QStringLiteral("cc"));
    const bool lunar = c.value(QStringLiteral("cc")).toBool();
    if (days_->cc() != lunar)
        days_->setCc(lunar);
    if (days_->list() != c.value(QStringLiteral("freq")))
        days_->setList(c.value(QStringLiteral("freq")));
    form().setRowVisible(dayRow_, !lastDay_->isChecked());
}

} // namespace brimbell
