// SPDX-License-Identifier: MIT
#include "ui/editing/views/count_down_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/core/message_catalogue.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/number_box.h"
#include "ui/kit/retranslate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

namespace brimbell {

namespace {

// Builds the countdown form's own rows and keeps the working copy's "time" and "repeat" in step
// with them. The stored minutes are checked once while the row is built, and from then on the box
// writes its changes into the copy. This limit serves both the box and the check, so a stored
// value that passes also fits the box.
constexpr int maxMinutes = 99999;

// Minutes the box can show: a whole number of at least one, held as a
// number or as digit text.
int usableMinutes(const QJsonValue& v) {
    // 0 stands for nothing usable, which is free because real values start at 1. " 15 " gives 15,
    // while 2.5, "abc", 0, 100000 and true give 0.
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // The range is checked before the cast, so int(d) cannot overflow.
    if (!std::isfinite(d) || d < 1 || d > maxMinutes || std::floor(d) != d)
        return 0;
    return int(d);
}

} // namespace

CountDownEditor::CountDownEditor(const EditorContext& context, const QString& category,
                                 const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : AlarmEditor(context, AlarmKind::countDown, category, alarmInfo, parent) {
    // Called here because a virtual call made in the base constructor would not reach this class's
    // addKindRows.
    buildForm();
}

void CountDownEditor::addKindRows(FormGrid& form) {
    MessageCatalogue& cat = catalogue();
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    minutes_ = new NumberBox(1, maxMinutes, 112, row);
    minutes_->setObjectName(QStringLiteral("minutesBox"));
    h->addWidget(minutes_);
    auto* unit = new QLabel(row);
    retranslateWith(cat, unit, [unit, &cat] { unit->setText(cat.t(QStringLiteral("分钟"))); });
    h->addWidget(unit);
    h->addStretch(1);

    // The box is filled before its signals are connected, so loading alone does not write to the
    // working copy.
    const QJsonValue time = workingCopy().value(QStringLiteral("time"));
    const int minutes = usableMinutes(time);
    if (minutes > 0) {
        minutes_->setValue(minutes);
        // Digit text from the service is kept as the number it means.
        if (!time.isDouble())
            workingCopy().set(QStringLiteral("time"), minutes);
    } else {
        // Nothing usable: an empty box, and the save asks for the minutes.
        minutes_->clear();
    }
    connect(minutes_, &QSpinBox::valueChanged, this,
            [this](int v) { workingCopy().set(QStringLiteral("time"), v); });
    // valueChanged stays silent when the number is the same. If the box was cleared while its
    // value was 1 and the user types 1, only this handler writes it to the copy.
    connect(minutes_, &QAbstractSpinBox::editingFinished, this,
            [this] { workingCopy().set(QStringLiteral("time"), minutes_->value()); });
    form.addRow(cat, QStringLiteral("倒数："), row, true);

    repeat_ = boundCheck(QStringLiteral("repeat"), QStringLiteral("重复提醒"), true);
    repeat_->setObjectName(QStringLiteral("repeatCheck"));
    form.addRow(cat, QStringLiteral("是否："), repeat_, false);
}

// Only the check box is refreshed from the copy here; the minutes box reads it once, in
// addKindRows.
void CountDownEditor::syncRows() {
    syncCheck(repeat_, QStringLiteral("repeat"));
}

} // namespace brimbell
