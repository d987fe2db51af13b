// SPDX-License-Identifier: MIT
#include "ui/alarms/views/alarm_list_item.h"

#include "ui/alarms/alarm_list_texts.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/ring_rules.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/kit/carousel.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icons.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"
#include "ui/service/records_client.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace brimbell {

namespace {

constexpr int padding = 14;
constexpr int timeAreaWidth = 132;
constexpr int gap = 8;
constexpr int timePx = 20;
constexpr qreal dimOpacity = 0.5;

const QLatin1String idKey("id");
const QLatin1String onStateKey("on_state");
const QLatin1String contentKey("content");
const QLatin1String categoryKey("category");

QFont pixelFont(int px, bool bold = false) {
    // The family stays the program's, so it follows a language switch.
    QFont f = Theme::sizedFont(px);
    if (bold)
        f.setBold(true);
    return f;
}

// A line of text painted with its own font and colour. The program's style
// sheet sets the text colour of every widget, which a label's palette
// cannot override, and a painted line is lighter than a label for long
// lists.
class TextLine final : public QWidget {
public:
    TextLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr)
        : QWidget(parent), text_(text), color_(color) {
        setFont(font);
    }
    void setText(const QString& text) {
        if (text == text_)
            return;
        text_ = text;
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text_) + 2, fm.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(color_);
        p.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
    QColor color_;
};

bool isCountDown(const QJsonObject& record) {
    return AlarmRecord::kind(record) == AlarmKind::countDown;
}

} // namespace

AlarmListItem::AlarmListItem(UiLayer& layer, Requester& requester, AlarmScheduler& scheduler,
                             const QJsonObject& data, const QString& category, const QJsonValue& index,
                             bool readonly, QWidget* parent)
    : QWidget(parent), layer_(layer), clock_(layer.clock()), records_(requester), scheduler_(scheduler),
      data_(data), copy_(data), category_(category), index_(index), readonly_(readonly) {
    setObjectName(QStringLiteral("alarmListItem"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kind_ = AlarmRecord::kind(copy_);
    name_ = AlarmRecord::name(copy_);

    if (readonly_) {
        setCursor(Qt::ArrowCursor);
    } else {
        switch_ = new Switch(this);
        switch_->setChecked(isOn());
        switch_->setBeforeChange(
            [this](bool wanted, Switch::Done done) { onSwitchAsked(wanted, std::move(done)); });
        edit_ = new IconButton(QStringLiteral("pencil"), this);
        more_ = new IconButton(QStringLiteral("more"), this);
        connect(edit_, &IconButton::clicked, this, [this] { Q_EMIT editRequested(); });
        connect(more_, &IconButton::clicked, this, [this] { openMenu(); });
        // The row itself takes the focus: its list moves it with the arrows.
        setFocusPolicy(Qt::TabFocus);
    }

    retranslateWith(layer_.catalogue(), this, [this] { retranslate(); });

    applyDimming();
}

AlarmListItem::~AlarmListItem() {
    // The clock outlives every window; the layer may already be going.
    if (countdownTimer_)
        clock_.cancel(countdownTimer_);
}

bool AlarmListItem::isOn() const {
    return AlarmRecord::isOn(copy_);
}

bool AlarmListItem::isDimmed() const {
    return !isOn();
}

bool AlarmListItem::countdownShown() const {
    return countdownLabel_ && !countdownLabel_->isHidden();
}

QSize AlarmListItem::sizeHint() const {
    return {360, itemHeight};
}

void AlarmListItem::retranslate() {
    MessageCatalogue& cat = layer_.catalogue();
    const QStringList times = AlarmListTexts::timeTexts(copy_, cat);
    summary_ = AlarmListTexts::repeatSummary(copy_, cat);
    tips_ = AlarmListTexts::tips(copy_, cat);
    skipText_ = AlarmListTexts::skipNote(copy_, clock_.nowMs(), cat);
    if (!skipText_.isEmpty())
        tips_.append(skipText_);
    if (times != timeTexts_ || !timeWidget_) {
        timeTexts_ = times;
        buildTimeArea();
    }
    if (switch_) {
        edit_->setToolTip(cat.t(QStringLiteral("修改闹钟")));
        more_->setToolTip(cat.t(QStringLiteral("更多操作")));
        switch_->setAccessibleName(cat.t(QStringLiteral("开启闹钟")));
        switch_->setAccessibleDescription(name_);
    }
    // What a screen reader says of the row: the name with its times, then
    // how it repeats and its notes.
    setAccessibleName(QStringList{name_, timeTexts_.join(QLatin1Char(' '))}.join(QStringLiteral("，")));
    QStringList about{summary_};
    about.append(tips_);
    about.removeAll(QString());
    setAccessibleDescription(about.join(QStringLiteral("，")));
    if (menu_)
        rebuildMenu();
    layoutChildren();
    update();
}

void AlarmListItem::buildTimeArea() {
    delete timeWidget_;
    timeWidget_ = nullptr;
    carousel_ = nullptr;
    const QFont font = pixelFont(timePx, true);
    const QString allTimes = timeTexts_.join(QLatin1Char('\n'));
    if (timeTexts_.size() > 1) {
        carousel_ = new Carousel(clock_, this);
        carousel_->setTransitionMs(300);
        carousel_->setTransition(Carousel::Transition::Fade);
        for (const QString& t : std::as_const(timeTexts_)) {
            auto* slide = new TextLine(t, font, Theme::text);
            slide->setToolTip(allTimes);
            carousel_->addSlide(slide);
        }
        carousel_->setDots(Carousel::Dots::Inside);
        carousel_->setAutoplayInterval(carouselIntervalMs);
        timeWidget_ = carousel_;
    } else {
        auto* line = new TextLine(timeTexts_.value(0), font, Theme::text, this);
        line->setToolTip(timeTexts_.value(0));
        timeWidget_ = line;
    }
    timeWidget_->show();

    if (kind_ == AlarmKind::countDown && !countdownLabel_) {
        countdownLabel_ = new TextLine(QString(), pixelFont(13), Theme::accent, this);
        countdownLabel_->setObjectName(QStringLiteral("countdownText"));
    }
    if (countdownLabel_)
        countdownLabel_->setVisible(isOn() && isCountDown(copy_) && !AlarmListTexts::isDelayedCopy(copy_));
}

void AlarmListItem::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void AlarmListItem::layoutChildren() {
    const int h = height();
    int right = width() - 10;
    if (more_) {
        const QSize s = more_->sizeHint();
        right -= s.width();
        more_->setGeometry(right, (h - s.height()) / 2, s.width(), s.height());
        right -= 2;
        const QSize e = edit_->sizeHint();
        right -= e.width();
        edit_->setGeometry(right, (h - e.height()) / 2, e.width(), e.height());
        right -= gap;
        const QSize w = switch_->sizeHint();
        right -= w.width();
        switch_->setGeometry(right, (h - w.height()) / 2, w.width(), w.height());
    }
    if (timeWidget_) {
        const QSize s = timeWidget_->sizeHint();
        int width = qMin(s.width(), timeAreaWidth);
        if (countdownLabel_ && !countdownLabel_->isHidden()) {
            const int cw =
                QFontMetrics(countdownLabel_->font()).horizontalAdvance(QStringLiteral("000:00  "));
            width = qMin(s.width(), timeAreaWidth - cw - 4);
            countdownLabel_->setGeometry(padding + width + 4, 0, cw, h);
        }
        // The carousel keeps room below the text for its dots.
        const int th = carousel_ ? qMin(h - 6, s.height() + 4) : h;
        timeWidget_->setGeometry(padding, (h - th) / 2, width, th);
    }
}

void AlarmListItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = Theme::divider;
    QColor background = Theme::background;
    if (dragging_) {
        border = Theme::accent;
        background = Theme::accentSoft;
    } else if (hovered_ && !readonly_) {
        border = Theme::border;
    }
    // The keyboard's current row wears the accent ring.
    const bool focusRing = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (focusRing)
        border = Theme::accent;
    p.setPen(QPen(border, focusRing ? 2 : 1));
    p.setBrush(background);
    p.drawRoundedRect(focusRing ? card.adjusted(0.5, 0.5, -0.5, -0.5) : card, Theme::panelRadius,
                      Theme::panelRadius);

    // Name over summary and tips, between the time area and the controls.
    const int left = padding + timeAreaWidth + gap;
    const int right = switch_ ? switch_->geometry().left() - gap : width() - padding;
    const int textWidth = qMax(0, right - left);
    const QFont nameFont = pixelFont(14, true);
    const QFont smallFont = pixelFont(12);
    const QFont tipFont = pixelFont(11);
    const QFontMetrics nameFm(nameFont), smallFm(smallFont), tipFm(tipFont);
    const bool second = !summary_.isEmpty() || !tips_.isEmpty();
    const int lineGap = 6;
    const int block = nameFm.height() + (second ? lineGap + qMax(smallFm.height(), tipFm.height() + 4) : 0);
    int y = (height() - block) / 2;

    p.setFont(nameFont);
    p.setPen(Theme::text);
    p.drawText(QRect(left, y, textWidth, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameFm.elidedText(name_, Qt::ElideRight, textWidth));
    if (!second)
        return;
    y += nameFm.height() + lineGap;
    const int lineH = qMax(smallFm.height(), tipFm.height() + 4);
    int x = left;
    if (!summary_.isEmpty()) {
        p.setFont(smallFont);
        p.setPen(Theme::textSecondary);
        const QString shown = smallFm.elidedText(summary_, Qt::ElideRight, textWidth);
        p.drawText(QRect(x, y, textWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += smallFm.horizontalAdvance(shown) + gap;
    }
    p.setFont(tipFont);
    const bool on = isOn();
    for (const QString& tip : std::as_const(tips_)) {
        const int w = tipFm.horizontalAdvance(tip) + 10;
        if (x + w > left + textWidth)
            break;
        const QRectF chip(x, y + (lineH - (tipFm.height() + 2)) / 2.0, w, tipFm.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? Theme::accentSoft : Theme::backgroundSoft);
        p.drawRoundedRect(chip, 3, 3);
        p.setPen(on ? Theme::accent : Theme::textSecondary);
        p.drawText(chip, Qt::AlignCenter, tip);
        x += w + 4;
    }
}

void AlarmListItem::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void AlarmListItem::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void AlarmListItem::applyDimming() {
    if (isDimmed()) {
        if (!dimEffect_) {
            dimEffect_ = new QGraphicsOpacityEffect(this);
            dimEffect_->setOpacity(dimOpacity);
            setGraphicsEffect(dimEffect_);
        }
    } else if (dimEffect_) {
        setGraphicsEffect(nullptr); // deletes the effect
        dimEffect_ = nullptr;
    }
    if (countdownLabel_) {
        countdownLabel_->setVisible(isOn() && isCountDown(copy_) && !AlarmListTexts::isDelayedCopy(copy_));
        layoutChildren();
    }
    updateCountdownTicking();
    update();
}

void AlarmListItem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again: the time left as it is now, not as it was when hidden.
    if (!countdown_.isEmpty() && !countdownTimer_)
        countdownTick();
    updateCountdownTicking();
}

void AlarmListItem::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateCountdownTicking();
}

void AlarmListItem::updateCountdownTicking() {
    const bool wanted =
        !readonly_ && isVisible() && isOn() && isCountDown(copy_) && !AlarmListTexts::isDelayedCopy(copy_);
    if (wanted && !countdownTimer_) {
        scheduleCountdown();
    } else if (!wanted && countdownTimer_) {
        clock_.cancel(countdownTimer_);
        countdownTimer_ = 0;
    }
}

void AlarmListItem::scheduleCountdown() {
    QPointer<AlarmListItem> self(this);
    countdownTimer_ = clock_.schedule(
        countdownIntervalMs,
        [self] {
            if (!self)
                return;
            self->countdownTimer_ = 0;
            self->scheduleCountdown();
            self->countdownTick();
        },
        this);
}

void AlarmListItem::countdownTick() {
    if (!isOn() || !isCountDown(copy_) || AlarmListTexts::isDelayedCopy(copy_))
        return;
    const qint64 nowMs = clock_.nowMs();
    const std::optional<qint64> left = AlarmListTexts::countdownSecondsLeft(copy_, nowMs);
    if (!left)
        return;
    if (*left < overdueSeconds) {
        // The scheduler has not rung it (or the list was not reloaded after
        // it did): hand the record as the list gave it to the scheduler.
        // Once only: while the reload does not come (the service is out of
        // reach) every further tick would open another popup.
        if (!handedOver_) {
            handedOver_ = true;
            scheduler_.checkAlarm(QDateTime::fromMSecsSinceEpoch(nowMs), category_, data_);
        }
        return;
    }
    if (*left < 0)
        return;
    countdown_ = AlarmListTexts::countdownText(*left);
    if (countdownLabel_)
        static_cast<TextLine*>(countdownLabel_)->setText(countdown_);
}

void AlarmListItem::onSwitchAsked(bool, std::function<void(bool)> done) {
    const int newState = isOn() ? 0 : 1;
    const qint64 moment = clock_.nowMs();
    RecordFields change;
    change.onState = newState;
    const bool countdown = isCountDown(copy_);
    if (countdown) {
        // Turning a countdown either way starts it again from now.
        QJsonObject content = AlarmRecord::content(copy_);
        content.insert(QLatin1String("lastAlarmTimestamp"), double(moment));
        change.content = content;
    }
    const QJsonValue id = copy_.value(idKey);
    QPointer<AlarmListItem> self(this);
    QPointer<UiLayer> layer(&layer_);
    const QString category = category_;
    records_.update(id, change,
                    [self, layer, id, change, category, moment, newState, countdown,
                     done](const RecordsAnswer<RecordsDone>& answer) {
                        if (!answer.ok()) {
                            if (self)
                                done(false);
                            return;
                        }
                        if (self) {
                            self->copy_.insert(onStateKey, newState);
                            if (countdown) {
                                QJsonObject content = AlarmRecord::content(self->copy_);
                                content.insert(QLatin1String("lastAlarmTimestamp"), double(moment));
                                self->copy_.insert(contentKey, content);
                                self->countdown_.clear();
                            }
                        }
                        // The cache follows even when the list dropped the item meanwhile.
                        if (layer) {
                            QJsonObject payload = RecordsClient::updateBody(id, change);
                            payload.insert(categoryKey, category);
                            layer->bus().emit(Event_updateLocalDataByOnChanged, payload);
                        }
                        if (self) {
                            done(true);
                            self->applyDimming();
                        }
                    });
}

QMenu* AlarmListItem::menu() {
    if (readonly_)
        return nullptr;
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("alarmItemMenu"));
        rebuildMenu();
    }
    return menu_;
}

void AlarmListItem::rebuildMenu() {
    MessageCatalogue& cat = layer_.catalogue();
    menu_->clear();
    QAction* remove =
        menu_->addAction(Icons::icon(QStringLiteral("trash"), Theme::textSecondary, Theme::accent),
                         cat.t(QStringLiteral("删除闹钟")));
    remove->setObjectName(QStringLiteral("deleteAlarm"));
    connect(remove, &QAction::triggered, this, [this] { openDeleteConfirm(); });
    if (canSkip()) {
        if (isSkipping()) {
            QAction* cancel = menu_->addAction(cat.t(QStringLiteral("取消跳过")));
            cancel->setObjectName(QStringLiteral("cancelSkip"));
            connect(cancel, &QAction::triggered, this, [this] { cancelSkip(); });
        } else {
            QAction* skip = menu_->addAction(cat.t(QStringLiteral("跳过下次")));
            skip->setObjectName(QStringLiteral("skipNext"));
            skip->setEnabled(
                RingRules::nextRing(copy_, clock_.now(), scheduler_.holidays(), false).has_value());
            connect(skip, &QAction::triggered, this, [this] { skipNextRing(); });
        }
    }
    menu_->addSeparator();
    for (const QString& group : AlarmRecord::groupCategories()) {
        QAction* move = menu_->addAction(AlarmListTexts::moveEntryText(group, cat));
        move->setObjectName(QStringLiteral("moveTo") + group);
        move->setData(group);
        move->setEnabled(group != category_);
        connect(move, &QAction::triggered, this, [this, group] { moveTo(group); });
    }
}

bool AlarmListItem::canSkip() const {
    return !readonly_ && RingRules::canSkip(kind_);
}

bool AlarmListItem::isSkipping() const {
    return RingRules::hasLiveSkip(AlarmRecord::content(copy_), clock_.now());
}

void AlarmListItem::skipNextRing() {
    if (!canSkip() || isSkipping())
        return;
    const auto next = RingRules::nextRing(copy_, clock_.now(), scheduler_.holidays(), false);
    if (!next)
        return;
    sendSkip(QJsonValue(double(next->toMSecsSinceEpoch())));
}

void AlarmListItem::cancelSkip() {
    if (!canSkip())
        return;
    sendSkip(QJsonValue::Null);
}

void AlarmListItem::sendSkip(const QJsonValue& skipNext) {
    // The whole content goes, without skipNext when it is cancelled, so the
    // service keeps no stale one.
    QJsonObject content = AlarmRecord::content(copy_);
    if (skipNext.isNull())
        content.remove(QLatin1String("skipNext"));
    else
        content.insert(QLatin1String("skipNext"), skipNext);
    RecordFields change;
    change.content = content;
    const QJsonValue id = copy_.value(idKey);
    const QJsonValue onState = copy_.value(onStateKey);
    QPointer<AlarmListItem> self(this);
    QPointer<UiLayer> layer(&layer_);
    const QString category = category_;
    records_.update(
        id, change,
        [self, layer, id, onState, skipNext, content, category](const RecordsAnswer<RecordsDone>& answer) {
            if (!answer.ok())
                return;
            if (self) {
                self->copy_.insert(contentKey, content);
                self->retranslate();
            }
            if (!layer)
                return;
            // The scheduler reads the cache: it must know before the reload comes.
            layer->bus().emit(Event_updateLocalDataByOnChanged,
                              QJsonObject{{idKey, id},
                                          {onStateKey, onState},
                                          {contentKey, QJsonObject{{QStringLiteral("skipNext"), skipNext}}},
                                          {categoryKey, category}});
            layer->bus().emit(Event_updateAlarmList, QJsonObject{{categoryKey, category}});
        });
}

void AlarmListItem::openMenu() {
    QMenu* m = menu();
    if (!m)
        return;
    m->popup(more_->mapToGlobal(QPoint(more_->width() - m->sizeHint().width(), more_->height())));
}

void AlarmListItem::moveTo(const QString& category) {
    if (readonly_ || category == category_)
        return;
    QPointer<UiLayer> layer(&layer_);
    const QString own = category_;
    RecordFields change;
    change.category = category;
    records_.update(copy_.value(idKey), change,
                    [layer, category, own](const RecordsAnswer<RecordsDone>& answer) {
                        // Both lists reload: the alarm leaves one and joins the other.
                        if (answer.ok() && layer)
                            layer->bus().emit(Event_updateAlarmList,
                                              QJsonObject{{categoryKey, QJsonArray{category, own}}});
                    });
}

void AlarmListItem::openDeleteConfirm() {
    if (readonly_ || (deleteDialog_ && deleteDialog_->isOpen()))
        return;
    MessageCatalogue& cat = layer_.catalogue();
    auto* dialog = new Dialog(Overlay::hostFor(this), cat);
    dialog->setObjectName(QStringLiteral("deleteAlarmDialog"));
    dialog->setPanelWidth(320);
    dialog->setMaskClosable(false);
    dialog->setIconName(QStringLiteral("trash"), Theme::error);
    dialog->setTitleKey(QStringLiteral("删除闹钟"));
    const QString name = name_;
    retranslateWith(cat, dialog,
                    [dialog, &cat, name] { dialog->setText(AlarmListTexts::deleteQuestion(name, cat)); });
    dialog->setDetailKey(QStringLiteral("删除后不可恢复"));
    dialog->addButton(QStringLiteral("取消"), Dialog::ButtonRole::Secondary);
    dialog->addButton(QStringLiteral("删除"), Dialog::ButtonRole::Danger);
    dialog->setDeleteOnClose(true);

    // The dialog lives in the window, so it does not depend on the item,
    // which a reload may replace while the question is open.
    RecordsClient records = records_;
    QPointer<UiLayer> layer(&layer_);
    const QJsonValue id = copy_.value(idKey);
    const QString category = category_;
    connect(dialog, &Dialog::accepted, dialog, [records, layer, id, category]() mutable {
        records.remove(id, [layer, category](const RecordsAnswer<RecordsDone>& answer) {
            if (answer.ok() && layer)
                layer->bus().emit(Event_updateAlarmList, QJsonObject{{categoryKey, category}});
        });
    });
    deleteDialog_ = dialog;
    dialog->openDialog();
}

bool AlarmListItem::startsDragAt(const QPoint& pos) const {
    if (readonly_)
        return false;
    for (const QWidget* w : {static_cast<const QWidget*>(switch_), static_cast<const QWidget*>(edit_),
                             static_cast<const QWidget*>(more_)}) {
        if (w && w->isVisible() && w->geometry().contains(pos))
            return false;
    }
    if (carousel_ && carousel_->dotsShown()) {
        const QPoint inCarousel = carousel_->mapFrom(this, pos);
        for (int i = 0; i < carousel_->count(); ++i) {
            if ((carousel_->dotCenter(i) - inCarousel).manhattanLength() <= 8)
                return false;
        }
    }
    return rect().contains(pos);
}

void AlarmListItem::setDragging(bool dragging) {
    if (dragging_ == dragging)
        return;
    dragging_ = dragging;
    update();
}

} // namespace brimbell
