// SPDX-License-Identifier: MIT
#include "ui/editing/views/more_options.h"

#include "ui/core/message_catalogue.h"
#include "ui/editing/alarm_save_rules.h"
#include "ui/editing/views/form_grid.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/icons.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brimbell {

namespace {

const QStringList systemActions = {QStringLiteral("none"), QStringLiteral("shutdown"),
                                   QStringLiteral("restart")};
const QStringList actionKeys = {QStringLiteral("无操作"), QStringLiteral("关机"), QStringLiteral("重启")};

// The section's title line: a chevron, the title and a hairline to the
// right edge.
class SectionToggle : public QAbstractButton {
public:
    explicit SectionToggle(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("moreOptionsToggle"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(30);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {200, 30}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = underMouse() || hasFocus() ? Theme::accent : Theme::textSecondary;
        const int px = 14;
        const int y = (height() - px) / 2;
        p.drawPixmap(
            0, y,
            Icons::pixmap(isChecked() ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                          {px, px}, ink, devicePixelRatioF()));
        p.setPen(ink);
        const int textX = px + 6;
        const int textW = fontMetrics().horizontalAdvance(text());
        p.drawText(QRect(textX, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        p.setPen(QPen(Theme::divider, 1));
        const int lineX = textX + textW + 12;
        if (lineX < width())
            p.drawLine(QPointF(lineX, height() / 2.0 + 0.5), QPointF(width(), height() / 2.0 + 0.5));
    }
};

} // namespace

MoreOptions::MoreOptions(WorkingCopy& copy, MessageCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), data_(copy), toggle_(new SectionToggle(this)), body_(new QWidget(this)),
      actions_(new QButtonGroup(this)), exec_(new QLineEdit) {
    setObjectName(QStringLiteral("moreOptions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Shown as it is in both languages.
    toggle_->setText(QStringLiteral("更多操作"));
    layout->addWidget(toggle_);
    layout->addWidget(body_);

    FormGrid form(body_);
    auto* radios = new QWidget;
    auto* radioLayout = new QHBoxLayout(radios);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->setSpacing(18);
    actions_->setExclusive(true);
    for (int i = 0; i < systemActions.size(); ++i) {
        auto* radio = new QRadioButton(radios);
        radio->setObjectName(QStringLiteral("systemAction_") + systemActions.at(i));
        radio->setCursor(Qt::PointingHandCursor);
        const QString key = actionKeys.at(i);
        retranslateWith(catalogue, radio, [radio, key, &catalogue] { radio->setText(catalogue.t(key)); });
        actions_->addButton(radio, i);
        radioLayout->addWidget(radio);
    }
    radioLayout->addStretch(1);
    form.addRow(catalogue, QStringLiteral("系统："), radios, true);

    exec_->setObjectName(QStringLiteral("execEdit"));
    exec_->setMaxLength(execMaxLength);
    exec_->setClearButtonEnabled(true);
    retranslateWith(catalogue, exec_, [this, &catalogue] {
        exec_->setPlaceholderText(catalogue.t(QStringLiteral("请输入程序或脚本")));
    });
    exec_->setMaximumWidth(420);
    form.addRow(catalogue, QStringLiteral("脚本："), exec_, true, true);

    connect(actions_, &QButtonGroup::idClicked, this,
            [this](int id) { data_.set(QStringLiteral("systemAction"), systemActions.value(id)); });
    connect(exec_, &QLineEdit::textEdited, this,
            [this](const QString& text) { data_.set(QStringLiteral("exec"), text); });
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) { setExpanded(on); });
    connect(&data_, &WorkingCopy::changed, this, [this](const QString& key) {
        if (key.isEmpty())
            load();
        reexamine();
    });

    body_->setVisible(false);
    load();
    reexamine();
}

void MoreOptions::setExpanded(bool expanded) {
    expanded_ = expanded;
    toggle_->setChecked(expanded);
    body_->setVisible(expanded);
}

QRadioButton* MoreOptions::actionButton(const QString& action) const {
    const qsizetype i = systemActions.indexOf(action);
    return i < 0 ? nullptr : qobject_cast<QRadioButton*>(actions_->button(int(i)));
}

void MoreOptions::load() {
    const QJsonValue action = data_.value(QStringLiteral("systemAction"));
    const qsizetype i = action.isString() ? systemActions.indexOf(action.toString()) : -1;
    // An exclusive group cannot be emptied; none is chosen while absent.
    actions_->setExclusive(false);
    for (QAbstractButton* b : actions_->buttons())
        b->setChecked(actions_->id(b) == i);
    actions_->setExclusive(true);
    const QJsonValue exec = data_.value(QStringLiteral("exec"));
    const QString text = exec.isString() ? exec.toString() : QString();
    if (exec_->text() != text)
        exec_->setText(text);
}

void MoreOptions::reexamine() {
    if (!expanded_ && AlarmSaveRules::moreOptionsWanted(data_.data()))
        setExpanded(true);
}

} // namespace brimbell
