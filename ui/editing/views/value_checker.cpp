// SPDX-License-Identifier: MIT
#include "ui/editing/views/value_checker.h"

#include "ui/core/clock.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

namespace brimbell {

namespace {

constexpr int cellHeight = 30;

class CheckCell : public QAbstractButton {
public:
    CheckCell(int value, const QString& label, int width, QWidget* parent)
        : QAbstractButton(parent), value_(value) {
        setObjectName(QStringLiteral("checkerCell_") + QString::number(value));
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(width, cellHeight);
        setAttribute(Qt::WA_Hover);
    }
    int value() const { return value_; }
    void setToday(bool on) {
        if (today_ == on)
            return;
        today_ = on;
        setProperty("today", on);
        update();
    }
    bool isToday() const { return today_; }

protected:
    // Clicks go to the picker, which decides the checked state.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, Theme::radius, Theme::radius);
        const bool on = isChecked();
        const bool hover = underMouse() || hasFocus();
        p.fillPath(path, on ? Theme::accentSoft : Theme::background);
        p.setPen(QPen(on || hover ? Theme::accent : Theme::border, 1));
        p.drawPath(path);

        QFont f = font();
        f.setBold(on);
        p.setFont(f);
        p.setPen(on || hover ? Theme::accent : Theme::text);
        p.drawText(rect().adjusted(0, 0, 0, today_ ? -3 : 0), Qt::AlignCenter, text());

        if (on) {
            // A corner tag with a check: chosen at a glance, even in a
            // crowded grid of days.
            const qreal s = 13;
            QPainterPath tag;
            tag.moveTo(r.right() - s, r.top());
            tag.lineTo(r.right() - Theme::radius, r.top());
            tag.quadTo(r.right(), r.top(), r.right(), r.top() + Theme::radius);
            tag.lineTo(r.right(), r.top() + s);
            tag.closeSubpath();
            p.fillPath(tag, Theme::accent);
            const int px = 8;
            p.drawPixmap(QPointF(r.right() - px - 0.5, r.top() + 0.5),
                         Icons::pixmap(QStringLiteral("check"), {px, px}, Qt::white, devicePixelRatioF()));
        }
        if (today_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::warning);
            p.drawEllipse(QPointF(r.center().x(), r.bottom() - 5), 2.2, 2.2);
        }
    }

private:
    int value_;
    bool today_ = false;
};

} // namespace

ValueChecker::ValueChecker(PickerRules::Kind kind, const QList<QList<int>>& rows,
                           const std::function<QString(int)>& label, int cellWidth, Clock& clock,
                           QWidget* parent)
    : QWidget(parent), kind_(kind), clock_(clock) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const int value = rows.at(r).at(c);
            auto* cell = new CheckCell(value, label(value), cellWidth, this);
            grid->addWidget(cell, r, c);
            cells_.append(cell);
            connect(cell, &QAbstractButton::clicked, this, [this, value] { click(value); });
        }
    }
    grid->setColumnStretch(grid->columnCount(), 1);
    today_ = PickerRules::todayMark(kind_, clock_.now().date(), cc_);
    refresh();
}

void ValueChecker::setList(const QJsonValue& list) {
    list_ = list.isArray() ? list : QJsonValue(QJsonValue::Undefined);
    refresh();
}

bool ValueChecker::isChecked(int value) const {
    return PickerRules::contains(list_, value);
}

void ValueChecker::setCc(bool cc) {
    cc_ = cc;
    today_ = PickerRules::todayMark(kind_, clock_.now().date(), cc_);
    refresh();
}

QAbstractButton* ValueChecker::cell(int value) const {
    for (QAbstractButton* c : cells_)
        if (static_cast<CheckCell*>(c)->value() == value)
            return c;
    return nullptr;
}

QList<int> ValueChecker::values() const {
    QList<int> out;
    for (QAbstractButton* c : cells_)
        out.append(static_cast<CheckCell*>(c)->value());
    return out;
}

void ValueChecker::click(int value) {
    const QJsonArray next = PickerRules::toggle(list_, value, kind_);
    list_ = next;
    refresh();
    Q_EMIT listChanged(next);
}

void ValueChecker::refresh() {
    for (QAbstractButton* c : std::as_const(cells_)) {
        auto* cell = static_cast<CheckCell*>(c);
        cell->setChecked(isChecked(cell->value()));
        cell->setToday(cell->value() == today_);
    }
}

} // namespace brimbell
