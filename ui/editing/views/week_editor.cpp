// SPDX-License-Identifier: MIT
#include "ui/editing/views/week_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/holiday_table.h"
#include "ui/alarms/ring_rules.h"
#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/views/week_day_checker.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace brimbell {

namespace {

// Builds the rows of the weekly alarm's form and keeps them in step with the working copy. Clicks
// on a rule button or a day write into the copy; syncRows and syncRule carry its content back to
// the widgets. The rule decides what is visible: the day row without a workday rule, the hint only
// under one. Switching rules leaves the chosen days in the copy, so they return with their row. A
// button's id is its index in both rule lists, which must therefore keep the same order.
const QLatin1String ruleKey("workdayRule");

// The rules in the order of their buttons, with their catalogue keys.
const QStringList& ruleValues() {
    static const QStringList list{WorkdayRule::none, WorkdayRule::cnWork, WorkdayRule::cnRest};
    return list;
}
const QStringList& ruleKeys() {
    static const QStringList list{QStringLiteral("按星期"), QStringLiteral("法定工作日"),
                                  QStringLiteral("法定休息日")};
    return list;
}

} // namespace

WeekEditor::WeekEditor(const EditorContext& context, const QString& category,
                       const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : AlarmEditor(context, AlarmKind::week, category, alarmInfo, parent) {
    // Called from this constructor's body because a virtual call made while the base is still
    // being constructed would not reach this class's addKindRows.
    buildForm();
}

void WeekEditor::addKindRows(FormGrid& form) {
    MessageCatalogue& cat = catalogue();
    auto* radios = new QWidget;
    auto* radioLayout = new QHBoxLayout(radios);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->setSpacing(18);
    rules_ = new QButtonGroup(radios);
    rules_->setExclusive(true);
    for (int i = 0; i < ruleValues().size(); ++i) {
        auto* radio = new QRadioButton(radios);
        radio->setObjectName(QStringLiteral("workdayRule_") + ruleValues().at(i));
        radio->setCursor(Qt::PointingHandCursor);
        radio->setMinimumHeight(FormGrid::lineHeight);
        const QString key = ruleKeys().at(i);
        retranslateWith(cat, radio, [radio, key, &cat] { radio->setText(cat.t(key)); });
        rules_->addButton(radio, i);
        radioLayout->addWidget(radio);
    }
    radioLayout->addStretch(1);
    // idClicked fires for clicks only, not for the setChecked in syncRule, so bringing the buttons
    // up to date never writes back into the record.
    connect(rules_, &QButtonGroup::idClicked, this, [this](int id) {
        const QString rule = ruleValues().value(id);
        // "按星期" is what a record without the field means: leave it out.
        workingCopy().set(ruleKey,
                          rule == WorkdayRule::none ? QJsonValue(QJsonValue::Undefined) : QJsonValue(rule));
    });
    // "法定" reads the same in both languages.
    form.addRow(cat, cat.t(QStringLiteral("法定")) + QStringLiteral("："), radios, false);

    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("unpublishedHint"));
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary.name()));
    // The hint's text depends on the rule and the year, so a language change goes through syncRule
    // instead of setting a fixed string. The row indexes are still -1 here, and syncRule skips a
    // row that has no index yet.
    retranslateWith(cat, hint_, [this] { syncRule(); });
    hintRow_ = form.addRow(cat, QString(), hint_, false, true);

    days_ = new WeekDayChecker(cat, context().layer.clock());
    // Bound before the signal is connected, so filling the picker cannot count as an edit.
    days_->setList(workingCopy().value(QStringLiteral("freq")));
    connect(days_, &ValueChecker::listChanged, this,
            [this](const QJsonArray& list) { workingCopy().set(QStringLiteral("freq"), list); });
    // "哪天：" is shown as it is.
    daysRow_ = form.addRow(cat, QStringLiteral("哪天："), days_, false);
    addTimeRow(form);
    addOnceRow(form);
    // Both row indexes are known only now, so this call gives the rows their first visibility and
    // checks the button of the stored rule.
    syncRule();
}

QRadioButton* WeekEditor::ruleButton(const QString& rule) const {
    // A rule outside the list has index -1 and gives a null pointer, as does any rule before the
    // buttons exist.
    const qsizetype i = ruleValues().indexOf(rule);
    return i < 0 || !rules_ ? nullptr : qobject_cast<QRadioButton*>(rules_->button(int(i)));
}

bool WeekEditor::isWeekDaysRowShown() const {
    return daysRow_ >= 0 && form().isRowVisible(daysRow_);
}

int WeekEditor::unpublishedYear() const {
    // The days an alarm set now rings on soon: today's year, and the next
    // one once the coming month reaches into it.
    const QDate today = context().layer.clock().now().date();
    // On 10 December, 30 days ahead is 9 January, so the next year is tested too; on 1 December it
    // is the 31st and the same year is tested twice. Without a holiday table every year counts as
    // unpublished and this year is returned.
    for (const int year : {today.year(), today.addDays(30).year()}) {
        if (!context().holidays || !context().holidays->isPublished(year))
            return year;
    }
    return 0;
}

void WeekEditor::syncRule() {
    if (!rules_ || !hint_)
        return;
    // The rule is read through RingRules rather than from the raw field, so a record that leaves
    // the field out still gets a rule to show.
    const QString rule = RingRules::workdayRule(workingCopy().data());
    const int id = int(ruleValues().indexOf(rule));
    if (rules_->checkedId() != id) {
        if (QAbstractButton* b = rules_->button(id))
            b->setChecked(true);
    }
    const bool byRule = rule != WorkdayRule::none;
    if (daysRow_ >= 0)
        form().setRowVisible(daysRow_, !byRule);
    // Stays 0 when the alarm goes by weekday, which hides the hint without asking the holiday
    // table. The label then keeps its old text, unseen.
    const int year = byRule ? unpublishedYear() : 0;
    if (year > 0)
        hint_->setText(catalogue().t(QStringLiteral("{year}年的法定节假日尚未公布，暂按周一至周五"),
                                     {{QStringLiteral("year"), QString::number(year)}}));
    if (hintRow_ >= 0)
        form().setRowVisible(hintRow_, year > 0);
}

void WeekEditor::syncRows() {
    // Rebinds only when the lists differ, so a change to some other field leaves the picker alone.
    if (days_->list() != workingCopy().value(QStringLiteral("freq")))
        days_->setList(workingCopy().value(QStringLiteral("freq")));
    syncRule();
}

} // namespace brimbell
