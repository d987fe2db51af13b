// SPDX-License-Identifier: MIT
#include "ui/pomodoro/views/pomodoro_page.h"

#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drawer.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"
#include "ui/pomodoro/pomodoro_mgr.h"
#include "ui/pomodoro/views/pomodoro_fx_layer.h"
#include "ui/pomodoro/views/tomato_counter.h"
#include "ui/pomodoro/views/tomato_picture.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <ui/core/ui_layer.h>

namespace brimbell {

namespace {

const QColor tomatoRed(0xF4, 0x45, 0x4E);

// The clock in digits of equal width: each character sits in a cell as wide
// as the widest digit, so the time never jitters as it counts down.
class ClockView : public QWidget {
public:
    // The minimum height is one line of this font, so the layout cannot clip the digits
    // vertically.
    explicit ClockView(QWidget* parent = nullptr) : QWidget(parent) {
        font_ = Theme::font();
        font_.setPixelSize(72);
        font_.setWeight(QFont::Light);
        setMinimumHeight(QFontMetrics(font_).height());
    }
    QString text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_)
            return;
        text_ = text;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font_);
        // Room for four digit cells and the colon, with 8 px to spare. A time of three minute
        // digits is wider than this hint.
        return {cellWidth() * 4 + fm.horizontalAdvance(u':') + 8, fm.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font_);
        painter.setPen(Theme::text);
        const QFontMetrics fm(font_);
        const int cell = cellWidth();
        // The full width is summed first so that the text can be centred. The drawing loop must
        // use the same widths, or the text would drift off centre.
        int total = 0;
        for (const QChar c : text_)
            total += c.isDigit() ? cell : fm.horizontalAdvance(c);
        int x = (width() - total) / 2;
        for (const QChar c : text_) {
            const int w = c.isDigit() ? cell : fm.horizontalAdvance(c);
            painter.drawText(QRect(x, 0, w, height()), Qt::AlignCenter, QString(c));
            x += w;
        }
    }

private:
    int cellWidth() const {
        const QFontMetrics fm(font_);
        int widest = 0;
        for (char d = '0'; d <= '9'; ++d)
            widest = std::max(widest, fm.horizontalAdvance(QLatin1Char(d)));
        return widest;
    }
    QFont font_;
    QString text_;
};

// The round main button: a play sign while idle, a stop square while running.
class MainButton : public QAbstractButton {
public:
    explicit MainButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setFixedSize(PomodoroPage::buttonPx, PomodoroPage::buttonPx);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    // The dynamic property makes the state readable through QObject, since this class is known
    // only inside this file.
    void setRunning(bool running) {
        running_ = running;
        setProperty("running", running);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tomatoRed;
        // Pressed is tested first because the mouse is normally over the button while it is held
        // down.
        if (isDown())
            fill = fill.darker(112);
        else if (underMouse())
            fill = fill.lighter(108);
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        // A faint disc fills the whole widget as a halo. The solid disc on top is inset by 2 and
        // then 4 more, 6 px on each side.
        painter.setBrush(QColor(tomatoRed.red(), tomatoRed.green(), tomatoRed.blue(), 40));
        painter.drawEllipse(QRectF(rect()));
        painter.setBrush(fill);
        painter.drawEllipse(circle.adjusted(4, 4, -4, -4));
        painter.setBrush(Qt::white);
        const QPointF c = circle.center();
        if (running_) {
            const qreal s = 26;
            painter.drawRoundedRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s), 4, 4);
        } else {
            const qreal h = 34;
            QPolygonF play;
            // The triangle reaches 0.36 * 34 = 12.24 px left of the centre and 17.68 px right of
            // it. The shift to the right balances its heavy left side, so that it looks centred in
            // the disc.
            play << QPointF(c.x() - h * 0.36, c.y() - h / 2) << QPointF(c.x() + h * 0.52, c.y())
                 << QPointF(c.x() - h * 0.36, c.y() + h / 2);
            painter.drawPolygon(play);
        }
    }

private:
    bool running_ = false;
};

// A key missing from the snapshot reads as undefined; the page keeps null as its one value for "no
// sound".
QJsonValue ringValue(const QJsonValue& v) {
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// The defaults are an upright, unscaled, opaque and sharp sprite, so a keyframe names only what
// differs. The arguments are positional: opacity and blur need the rotation and both scales
// written out before them.
FxState stateAt(QPointF pos, qreal rotation = 0, qreal sx = 1, qreal sy = 1, qreal opacity = 1,
                qreal blur = 0) {
    FxState s;
    s.pos = pos;
    s.rotation = rotation;
    s.scaleX = sx;
    s.scaleY = sy;
    s.opacity = opacity;
    s.blur = blur;
    return s;
}

// generateDouble() lies in [0, 1), so low can come up while high is the open end.
qreal between(QRandomGenerator* random, qreal low, qreal high) {
    return low + random->generateDouble() * (high - low);
}

// The turn of a wheel of radius 14 px that rolls without slipping: distance / radius in radians,
// then in degrees. 28 px give 2 radians, about 114.6 degrees, and a full turn takes about 88 px.
qreal rollDegrees(qreal distance) {
    return distance / 14.0 * 180.0 / std::numbers::pi;
}

} // namespace

// The face is built before the animation layer and the drawer after it, so each later one is
// stacked above the earlier. The destructor still uses the layer's clock and bus, so the UiLayer
// must outlive this page.
PomodoroPage::PomodoroPage(UiLayer& layer, PomodoroMgr& mgr, SoundCatalogue& sounds, QWidget* parent)
    : QWidget(parent), layer_(layer), clock_(layer.clock()), mgr_(mgr), sounds_(sounds) {
    setObjectName(QStringLiteral("pomodoroView"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(0);

    column->addLayout(buildToolbar());
    column->addStretch(2);

    buildFace(column);
    column->addStretch(3);

    // Over everything, taking no clicks.
    fx_ = new PomodoroFxLayer(clock_, this);
    // The layer is not part of the column layout, so its size is set by hand here and again in
    // resizeEvent(). Covering the page exactly makes page coordinates and sprite coordinates the
    // same.
    fx_->setGeometry(rect());
    fx_->raise();

    buildDrawer();

    connect(mainButton_, &QAbstractButton::clicked, this, [this] { onMainBtnClicked(); });
    connect(settingsButton_, &QPushButton::clicked, this, [this] { openRingDrawer(); });
    retranslateWith(layer_.catalogue(), this, [this] { retranslate(); });

    // The timer first, then its state now, then the record on the service.
    mgr_.init();
    applyState(mgr_.getState());
    EventBus& bus = layer_.bus();
    // The order of these three subscriptions matters: the destructor takes the ids back by index
    // 0, 1 and 2.
    busIds_ << bus.on(Event_pomodoroStateChanged, [this](const QJsonValue& v) { applyState(v.toObject()); });
    busIds_ << bus.on(Event_pomodoroTick, [this](const QJsonValue& v) { onTick(v.toObject()); });
    busIds_ << bus.on(Event_pomodoroCountGained,
                      [this](const QJsonValue& v) { onCountGained(v.toObject()); });
    // Asked for last, when the handlers are in place, so that changes announced on the bus during
    // the refresh reach the page.
    mgr_.refresh();
}

// Callbacks that may arrive later see *alive_ as false through their own shared copy. The timers
// and bus handlers do not check it; they hold a raw `this` and therefore have to be cancelled and
// taken off here.
PomodoroPage::~PomodoroPage() {
    *alive_ = false;
    for (int id : std::as_const(fxTimers_))
        clock_.cancel(id);
    EventBus& bus = layer_.bus();
    bus.off(Event_pomodoroStateChanged, busIds_.value(0));
    bus.off(Event_pomodoroTick, busIds_.value(1));
    bus.off(Event_pomodoroCountGained, busIds_.value(2));
}

// The widgets are made without a parent; Qt gives them the page as parent when the caller adds the
// returned layout to the page's column.
QLayout* PomodoroPage::buildToolbar() {
    // The title and "设置".
    auto* toolbar = new QHBoxLayout;
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("pomodoroTitle"));
    QFont titleFont = Theme::font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    settingsButton_ = new QPushButton;
    settingsButton_->setObjectName(QStringLiteral("pomodoroSettings"));
    settingsButton_->setCursor(Qt::PointingHandCursor);
    settingsButton_->setFocusPolicy(Qt::NoFocus);
    settingsButton_->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 4px;"
            " padding: 2px 10px; }"
            "QPushButton:hover { color: %3; border-color: %3; }")
            .arg(Theme::textSecondary.name(), Theme::border.name(), Theme::accent.name()));
    toolbar->addWidget(title_);
    toolbar->addStretch(1);
    toolbar->addWidget(settingsButton_);
    return toolbar;
}

// The clock, the phase, the main button and the counters.
void PomodoroPage::buildFace(QVBoxLayout* column) {
    clockView_ = new ClockView;
    clockView_->setObjectName(QStringLiteral("pomodoroClock"));
    column->addWidget(clockView_, 0, Qt::AlignHCenter);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("pomodoroStatus"));
    status_->setAlignment(Qt::AlignCenter);
    QFont statusFont = Theme::font();
    statusFont.setPixelSize(14);
    status_->setFont(statusFont);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary.name()));
    column->addWidget(status_, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto* button = new MainButton;
    button->setObjectName(QStringLiteral("pomodoroMainButton"));
    mainButton_ = button;
    column->addWidget(mainButton_, 0, Qt::AlignHCenter);
    column->addSpacing(28);

    auto* counters = new QHBoxLayout;
    counters->setSpacing(24);
    goodCounter_ = new TomatoCounter(TomatoKind::Good, clock_);
    goodCounter_->setObjectName(QStringLiteral("goodCounter"));
    badCounter_ = new TomatoCounter(TomatoKind::Bad, clock_);
    badCounter_->setObjectName(QStringLiteral("badCounter"));
    counters->addStretch(1);
    counters->addWidget(goodCounter_);
    counters->addWidget(badCounter_);
    counters->addStretch(1);
    column->addLayout(counters);
}

void PomodoroPage::buildDrawer() {
    drawer_ = new Drawer(this, layer_.catalogue());
    drawer_->setObjectName(QStringLiteral("pomodoroRingDrawer"));
    drawer_->setWidthPx(drawerWidth);
    // The labels and rows inside are created without parents and pass to `form` through its grid,
    // as `form` itself passes to the drawer through the body layout.
    auto* form = new QWidget;
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(14);
    grid->setColumnMinimumWidth(0, 100);
    auto label = [](const QString& name) {
        auto* l = new QLabel;
        l->setObjectName(name);
        l->setFixedWidth(100);
        return l;
    };
    QLabel* focusLabel = label(QStringLiteral("focusRingLabel"));
    QLabel* breakLabel = label(QStringLiteral("breakRingLabel"));
    focusPicker_ = new RingPicker(sounds_, layer_.catalogue());
    focusPicker_->setObjectName(QStringLiteral("focusRingPicker"));
    breakPicker_ = new RingPicker(sounds_, layer_.catalogue());
    breakPicker_->setObjectName(QStringLiteral("breakRingPicker"));
    grid->addWidget(focusLabel, 0, 0);
    grid->addWidget(focusPicker_, 0, 1);
    grid->addWidget(breakLabel, 1, 0);
    grid->addWidget(breakPicker_, 1, 1);

    // Builds one counter row and hands the label and the button back through the pointers, which
    // point at the page's members. The name is a prefix: "good" yields the object names
    // "goodCount" and "goodClear".
    auto countRow = [this](TomatoKind kind, QLabel** count, QPushButton** clear, const QString& name) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new TomatoIcon(kind, 22));
        *count = new QLabel;
        (*count)->setObjectName(name + QStringLiteral("Count"));
        line->addWidget(*count, 1);
        *clear = new QPushButton;
        (*clear)->setObjectName(name + QStringLiteral("Clear"));
        (*clear)->setCursor(Qt::PointingHandCursor);
        (*clear)->setFocusPolicy(Qt::NoFocus);
        line->addWidget(*clear);
        return row;
    };
    // These rows span both columns, so the 100 px label column does not squeeze the icon and the
    // number.
    grid->addWidget(countRow(TomatoKind::Good, &trueGood_, &clearGood_, QStringLiteral("good")), 2, 0, 1, 2);
    grid->addWidget(countRow(TomatoKind::Bad, &trueBad_, &clearBad_, QStringLiteral("bad")), 3, 0, 1, 2);
    drawer_->bodyLayout()->addWidget(form);
    drawer_->bodyLayout()->addStretch(1);

    // The two ring labels are not members; this lambda is what keeps hold of them for setting
    // their texts. The title is joined from two catalogue entries.
    retranslateWith(layer_.catalogue(), drawer_, [this, focusLabel, breakLabel] {
        const MessageCatalogue& c = layer_.catalogue();
        drawer_->setTitle(c.t(QStringLiteral("番茄钟")) + c.t(QStringLiteral("设置")));
        focusLabel->setText(c.t(QStringLiteral("专注铃声")));
        breakLabel->setText(c.t(QStringLiteral("休息铃声")));
        clearGood_->setText(c.t(QStringLiteral("清空")));
        clearBad_->setText(c.t(QStringLiteral("清空")));
    });

    connect(focusPicker_, &RingPicker::valueChanged, this,
            [this](const QJsonValue& v) { onFocusRingChanged(v); });
    connect(breakPicker_, &RingPicker::valueChanged, this,
            [this](const QJsonValue& v) { onBreakRingChanged(v); });
    connect(clearGood_, &QPushButton::clicked, this, [this] { onClearClicked(QStringLiteral("good")); });
    connect(clearBad_, &QPushButton::clicked, this, [this] { onClearClicked(QStringLiteral("bad")); });
    // A preview never outlives the drawer.
    connect(drawer_, &Overlay::closed, this, [this] { sounds_.stopAll(); });
}

void PomodoroPage::openRingDrawer() {
    drawer_->openDrawer();
}

bool PomodoroPage::showRingDrawer() const {
    return drawer_ && drawer_->isOpen();
}

// Returns the catalogue key, not the translated text; refreshView() translates it. A phase other
// than "focus" or "break" reads as not started.
QString PomodoroPage::statusText() const {
    if (phase_ == QLatin1String("focus"))
        return QStringLiteral("专注中");
    if (phase_ == QLatin1String("break"))
        return QStringLiteral("休息中");
    return QStringLiteral("未开始");
}

QString PomodoroPage::clockTextFor(double remaining) {
    const qint64 r = std::isfinite(remaining) ? std::max<qint64>(0, qint64(std::floor(remaining))) : 0;
    return QStringLiteral("%1:%2").arg(r / 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'));
}

QString PomodoroPage::clockShown() const {
    return static_cast<ClockView*>(clockView_)->text();
}

// Takes a full snapshot. A missing phase reads as idle and missing counts as 0, but a missing
// remaining time keeps the one already shown. The true counts are stored at once, while the
// displayed ones hold still as long as their animation is busy; the drawer shows the true ones.
void PomodoroPage::applyState(const QJsonObject& snapshot) {
    running_ = snapshot.value(QLatin1String("running")).toBool();
    phase_ = snapshot.value(QLatin1String("phase")).toString(QStringLiteral("idle"));
    remaining_ = snapshot.value(QLatin1String("remaining")).toDouble(remaining_);
    goodCount_ = snapshot.value(QLatin1String("goodCount")).toInt();
    badCount_ = snapshot.value(QLatin1String("badCount")).toInt();
    focusRing_ = ringValue(snapshot.value(QLatin1String("focusRing")));
    breakRing_ = ringValue(snapshot.value(QLatin1String("breakRing")));
    // The numbers follow the counts unless an animation is bringing them.
    if (!goodFxBusy_)
        displayGoodCount_ = goodCount_;
    if (!badFxBusy_)
        displayBadCount_ = badCount_;
    refreshView();
}

// A tick may be partial: each field it lacks keeps its current value. The counts and sounds are
// not read here, they come through applyState().
void PomodoroPage::onTick(const QJsonObject& payload) {
    remaining_ = payload.value(QLatin1String("remaining")).toDouble(remaining_);
    running_ = payload.value(QLatin1String("running")).toBool(running_);
    if (payload.contains(QLatin1String("phase")))
        phase_ = payload.value(QLatin1String("phase")).toString(phase_);
    refreshView();
}

// The payload gives only the kind; the number comes from goodCount_ or badCount_ as applyState()
// last stored it. A tomato gained during a running animation of its kind starts no second one: if
// the good count goes from 4 to 5 during a roll, finishGoodRoll() shows 5 at the end. Any kind
// other than "bad" counts as good.
void PomodoroPage::onCountGained(const QJsonObject& payload) {
    if (payload.value(QLatin1String("kind")).toString() == QLatin1String("bad")) {
        if (isUiVisible() && !badFxBusy_)
            playBadSplat();
        else if (!badFxBusy_)
            displayBadCount_ = badCount_;
    } else {
        if (isUiVisible() && !goodFxBusy_)
            playGoodRoll();
        else if (!goodFxBusy_)
            displayGoodCount_ = goodCount_;
    }
    refreshView();
}

// Goes by the state the page last heard, so the click does what the button's sign shows. The page
// changes nothing itself; the new state comes back over the bus.
void PomodoroPage::onMainBtnClicked() {
    if (running_)
        mgr_.abort();
    else
        mgr_.start();
}

void PomodoroPage::onFocusRingChanged(const QJsonValue& sound) {
    mgr_.setRing(QStringLiteral("focus"), sound);
}

void PomodoroPage::onBreakRingChanged(const QJsonValue& sound) {
    mgr_.setRing(QStringLiteral("break"), sound);
}

void PomodoroPage::onClearClicked(const QString& kind) {
    const bool bad = kind == QLatin1String("bad");
    // The kind is copied into the answer because the dialog is still open after this method
    // returns. The alive flag is a shared copy too, tested before `this` is used, in case the page
    // has gone before the user confirms.
    auto* dialog = Dialog::confirm(Overlay::hostFor(this), layer_.catalogue(), QStringLiteral("清空确认"),
                                   QString(), [this, kind, alive = alive_] {
                                       if (*alive)
                                           mgr_.clearCounts(kind);
                                   });
    dialog->setObjectName(QStringLiteral("pomodoroClearDialog"));
    dialog->setText(QString());
    // "确定要清空" [tomato] "吗？"
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* before = new QLabel(layer_.catalogue().t(QStringLiteral("确定要清空")));
    before->setObjectName(QStringLiteral("clearTextBefore"));
    auto* after = new QLabel(layer_.catalogue().t(QStringLiteral("吗？")));
    after->setObjectName(QStringLiteral("clearTextAfter"));
    auto* icon = new TomatoIcon(bad ? TomatoKind::Bad : TomatoKind::Good, 20);
    icon->setObjectName(QStringLiteral("clearTomato"));
    line->addWidget(before);
    line->addWidget(icon);
    line->addWidget(after);
    line->addStretch(1);
    // The sentence has a tomato in its middle, which a plain text cannot hold, so the dialog's own
    // text stays empty and this row takes its place.
    dialog->setContent(row);
    clearDialog_ = dialog;
}

QPushButton* PomodoroPage::clearButton(const QString& kind) const {
    return kind == QLatin1String("bad") ? clearBad_ : clearGood_;
}

QLabel* PomodoroPage::trueCountLabel(const QString& kind) const {
    return kind == QLatin1String("bad") ? trueBad_ : trueGood_;
}

bool PomodoroPage::isUiVisible() const {
    // Shown within its window: no hidden widget between the page and the
    // window (a stack hides the pages it does not show).
    for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
        if (w->isHidden())
            return false;
    }
    return fx_ != nullptr;
}

// The counter's box in page coordinates, which are also those of the animation layer. It is only
// as current as the layout, so it is read when an animation needs it.
QRectF PomodoroPage::counterRect(const TomatoCounter* counter) const {
    return QRectF(QPointF(counter->mapTo(this, QPoint(0, 0))), QSizeF(counter->size()));
}

void PomodoroPage::playGoodRoll() {
    const qreal left = rollMargin;
    const qreal top = rollMargin;
    const qreal right = width() - rollMargin - tomatoPx;
    const qreal bottom = height() - rollMargin - tomatoPx;
    // A page with no room for a tomato inside the margins gets no roll; the new count is shown at
    // once, and the busy flag stays clear so that later counts are not held back.
    if (!fx_ || !goodCounter_ || right < left || bottom < top) {
        displayGoodCount_ = goodCount_;
        refreshView();
        return;
    }
    // From here until finishGoodRoll() applyState() leaves the displayed count alone. Each path
    // through the sprite chain has to end there, or the counter would stay frozen.
    goodFxBusy_ = true;

    // Three times round the corners at even speed, turning as it rolls.
    const QList<QPointF> corners{QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom),
                                 QPointF(left, top)};
    // Each point is kept with the distance rolled so far. If the sides are 400 and 200 px, a lap
    // is 1200 and the total 3600, so the first two corners fall at 400 / 3600 = 0.11 and 600 /
    // 3600 = 0.17 of the time. Spacing the keys by distance and easing them linearly gives the
    // same speed on long and short sides.
    QList<QPair<QPointF, qreal>> path{{QPointF(left, top), 0}};
    qreal total = 0;
    for (int lap = 0; lap < 3; ++lap) {
        for (const QPointF& corner : corners) {
            const QPointF last = path.last().first;
            total += std::hypot(corner.x() - last.x(), corner.y() - last.y());
            path.append({corner, total});
        }
    }
    QList<FxKey> roll;
    // If the room is exactly one tomato in size, no distance is covered and the total is 0; all
    // keys then sit at 0 instead of dividing by zero.
    for (const auto& [point, gone] : path)
        roll.append({total > 0 ? gone / total : 0, stateAt(point, rollDegrees(gone))});

    const QRectF counter = counterRect(goodCounter_);
    // The sprite position is a top-left corner, so 14 is taken off both coordinates to aim the
    // tomato at a spot 42 px into the counter, at half its height.
    const QPointF target(counter.left() + 42 - 14, counter.center().y() - 14);
    const QPointF start(left, top);
    const qreal straight = std::hypot(target.x() - start.x(), target.y() - start.y());
    // The third lap ends where it began, at the top left, so the approach starts there. Its
    // rotation goes on from the distance already rolled; starting at 0 again would make the tomato
    // jump.
    const QList<FxKey> approach{{0, stateAt(start, rollDegrees(total))},
                                {1, stateAt(target, rollDegrees(total + straight))}};
    const QList<FxKey> shrink{{0, stateAt(target, rollDegrees(total + straight))},
                              {1, stateAt(target, rollDegrees(total + straight), 0.3, 0.3, 0)}};

    PomodoroFxLayer::Sprite rolling;
    rolling.shape = PomodoroFxLayer::Shape::GoodTomato;
    rolling.size = QSizeF(tomatoPx, tomatoPx);
    rolling.startMs = clock_.nowMs();
    rolling.durationMs = rollMs;
    // The keys are captured by value, because the local lists are gone long before the layer asks
    // for a state.
    rolling.at = [roll](qreal t) { return Fx::at(roll, QEasingCurve(QEasingCurve::Linear), t); };
    rolling.onDone = [this, approach, shrink, alive = alive_](qint64 end) {
        if (!*alive)
            return;
        PomodoroFxLayer::Sprite coming;
        coming.shape = PomodoroFxLayer::Shape::GoodTomato;
        coming.size = QSizeF(tomatoPx, tomatoPx);
        // Starts at the moment the roll ended, not at the frame that noticed it. A roll that ended
        // at 1000 and was noticed at 1009 is followed by an approach already 9 ms under way, so
        // late frames do not add up along the chain.
        coming.startMs = end;
        coming.durationMs = approachMs;
        coming.at = [approach](qreal t) { return Fx::at(approach, Fx::easeIn(), t); };
        coming.onDone = [this, shrink, alive](qint64 arrived) {
            if (!*alive)
                return;
            PomodoroFxLayer::Sprite going;
            going.shape = PomodoroFxLayer::Shape::GoodTomato;
            going.size = QSizeF(tomatoPx, tomatoPx);
            going.startMs = arrived;
            going.durationMs = shrinkMs;
            going.at = [shrink](qreal t) { return Fx::at(shrink, Fx::easeIn(), t); };
            going.onDone = [this, alive](qint64) {
                if (*alive)
                    finishGoodRoll();
            };
            fx_->add(going);
        };
        fx_->add(coming);
    };
    fx_->add(rolling);
}

// The flag is cleared before refreshView(), and from then on applyState() sets the displayed count
// directly again.
void PomodoroPage::finishGoodRoll() {
    goodFxBusy_ = false;
    displayGoodCount_ = goodCount_; // the latest count, also one that came meanwhile
    goodBounce_ = true;
    goodCounter_->bounce();
    // The id is kept because the callback does not check alive_: the destructor's cancel is what
    // keeps it from running on a page that has gone.
    fxTimers_ << clock_.schedule(
        goodBounceMs,
        [this] {
            goodBounce_ = false;
            refreshView();
        },
        this);
    refreshView();
}

void PomodoroPage::playBadSplat() {
    if (!fx_ || !badCounter_) {
        displayBadCount_ = badCount_;
        refreshView();
        return;
    }
    // Held until the last particle is gone, well after the tomato has landed, so a bad tomato
    // gained in between does not start a second splat.
    badFxBusy_ = true;
    const QRectF counter = counterRect(badCounter_);
    // The top-left corner for a tomato centred on the counter, with 14 px as half its size.
    const QPointF land(counter.center().x() - 14, counter.center().y() - 14);

    PomodoroFxLayer::Sprite falling;
    falling.shape = PomodoroFxLayer::Shape::BadTomato;
    falling.size = QSizeF(tomatoPx, tomatoPx);
    falling.startMs = clock_.nowMs();
    falling.durationMs = fallMs;
    // Starts above the page's top edge, 26 px left of the landing point and tilted by -28 degrees,
    // and straightens up as it falls. The curve used below starts slowly and speeds up, like a
    // fall.
    const QList<FxKey> fall{{0, stateAt(QPointF(land.x() - 26, -56), -28)}, {1, stateAt(land, 0)}};
    falling.at = [fall](qreal t) { return Fx::at(fall, Fx::bezier(0.5, 0, 1, 0.5), t); };
    falling.onDone = [this, land, alive = alive_](qint64 landed) {
        if (*alive)
            splatAt(land, landed);
    };
    fx_->add(falling);
}

// Runs when the falling sprite is done and starts everything that follows from the landing: the
// squash, the ring, the particles and the counter's shake. The sprites all count from `landed`, so
// they stay in step however late the frame was.
void PomodoroPage::splatAt(const QPointF& land, qint64 landed) {
    const QPointF centre = land + QPointF(tomatoPx / 2.0, tomatoPx / 2.0);

    // The squash of a second tomato where it landed.
    PomodoroFxLayer::Sprite squash;
    squash.shape = PomodoroFxLayer::Shape::BadTomato;
    squash.size = QSizeF(tomatoPx, tomatoPx);
    squash.startMs = landed;
    squash.durationMs = squashMs;
    // At 40% the tomato is 1.6 times as wide and 0.22 times as high. Scaling is about its centre,
    // which would lift the bottom edge, so the shift of 8 and then 10 px downwards makes up for
    // some of that. The blur grows only in the last part, while the opacity goes to 0.
    const QList<FxKey> squashKeys{{0, stateAt(land)},
                                  {0.4, stateAt(land + QPointF(0, 8), 0, 1.6, 0.22, 0.95)},
                                  {1, stateAt(land + QPointF(0, 10), 0, 1.8, 0.12, 0, 2)}};
    squash.at = [squashKeys](qreal t) { return Fx::at(squashKeys, Fx::easeOut(), t); };
    fx_->add(squash);

    // The ring spreading from the tomato's centre.
    PomodoroFxLayer::Sprite ring;
    ring.shape = PomodoroFxLayer::Shape::Ring;
    ring.size = QSizeF(34, 34);
    ring.edge = 2;
    ring.color = QColor(0xA8, 0xC4, 0x6B);
    ring.color.setAlphaF(0.8f);
    ring.startMs = landed;
    ring.durationMs = ringMs;
    const QPointF ringPos = centre - QPointF(17, 17);
    // Scaling spreads the 34 px ring from 6.8 to 64.6 px across, and its edge widens with it. The
    // opacity multiplies the colour's own alpha, so it starts at about 0.85 * 0.8 = 0.68.
    const QList<FxKey> ringKeys{{0, stateAt(ringPos, 0, 0.2, 0.2, 0.85)},
                                {1, stateAt(ringPos, 0, 1.9, 1.9, 0)}};
    ring.at = [ringKeys](qreal t) { return Fx::at(ringKeys, Fx::easeOut(), t); };
    fx_->add(ring);

    throwParticles(centre, landed);

    // The counter takes the hit a little after the landing.
    fxTimers_ << clock_.schedule(
        std::max<qint64>(0, landed + hitDelayMs - clock_.nowMs()),
        [this] {
            badHit_ = true;
            // The new number appears with the shake, while badFxBusy_ is still set;
            // finishBadSplat() later picks up counts that came in between.
            displayBadCount_ = badCount_;
            badCounter_->shake();
            refreshView();
            fxTimers_ << clock_.schedule(
                hitMs,
                [this] {
                    badHit_ = false;
                    refreshView();
                },
                this);
        },
        this);
}

void PomodoroPage::throwParticles(const QPointF& centre, qint64 landed) {
    // Twelve drops thrown upwards, falling back as they fade.
    static const QColor colours[] = {QColor(0x7F, 0xB0, 0x69), QColor(0xA8, 0xC4, 0x6B),
                                     QColor(0x5F, 0x8F, 0x52), QColor(0xD8, 0xDD, 0x8A),
                                     QColor(0x47, 0x66, 0x3F)};
    QRandomGenerator* random = QRandomGenerator::global();
    // Set before the first particle is added. Each particle takes one off when it ends, and the
    // one that reaches 0 finishes the splat; the lifetimes are random, so it need not be the one
    // added last.
    badParticlesLeft_ = particleCount;
    for (int i = 0; i < particleCount; ++i) {
        const qreal size = between(random, 3.0, 7.0);
        // The y axis points down, so angles from -165 to -15 degrees all lead upwards, with the
        // flattest ones left out.
        const qreal angle = between(random, -165.0, -15.0) * std::numbers::pi / 180.0;
        const qreal d = between(random, 22.0, 60.0);
        const qreal drop = between(random, 16.0, 40.0);
        // The particles differ in size, so half of each is taken off to start them all centred on
        // the same point.
        const QPointF origin = centre - QPointF(size / 2, size / 2);
        const QPointF mid(std::cos(angle) * d, std::sin(angle) * d);
        // The end lies a little further out and lower than the middle key. An angle of -90 degrees
        // with d = 40 and drop = 30 gives a middle at (0, -40) and an end at (0, -10): up, then
        // partly back down.
        const QPointF end(1.2 * std::cos(angle) * d, std::sin(angle) * d + drop);
        const QList<FxKey> keys{{0, stateAt(origin)},
                                {0.55, stateAt(origin + mid, 0, 0.9, 0.9, 1)},
                                {1, stateAt(origin + end, 0, 0.3, 0.3, 0)}};
        PomodoroFxLayer::Sprite particle;
        particle.shape = PomodoroFxLayer::Shape::Particle;
        particle.size = QSizeF(size, size);
        particle.color = colours[i % 5];
        particle.startMs = landed;
        // bounded(241) yields 0 to 240, so a particle lives from 420 to 660 ms.
        particle.durationMs = 420 + int(random->bounded(241));
        particle.at = [keys](qreal t) { return Fx::at(keys, Fx::bezier(0.2, 0.6, 0.4, 1), t); };
        particle.onDone = [this, alive = alive_](qint64) {
            // The alive flag must be tested first: the short circuit keeps the counter from being
            // touched once the page has gone.
            if (*alive && --badParticlesLeft_ == 0)
                finishBadSplat();
        };
        fx_->add(particle);
    }
}

// Lets applyState() drive the displayed count again, after catching up with bad tomatoes gained
// during the splat.
void PomodoroPage::finishBadSplat() {
    badFxBusy_ = false;
    displayBadCount_ = badCount_;
    refreshView();
}

// Writes the page's stored state into the widgets and changes none of that state itself. Methods
// that alter a shown member call it afterwards. The counters get the displayed numbers, which may
// lag behind during an animation; the drawer gets the true ones.
void PomodoroPage::refreshView() {
    static_cast<ClockView*>(clockView_)->setText(clockText());
    // The clock is drawn: a screen reader gets the time it shows.
    clockView_->setAccessibleName(clockText());
    status_->setText(layer_.catalogue().t(statusText()));
    static_cast<MainButton*>(mainButton_)->setRunning(running_);
    const QString action = layer_.catalogue().t(running_ ? QStringLiteral("终止") : QStringLiteral("开始"));
    mainButton_->setToolTip(action);
    mainButton_->setAccessibleName(action);
    goodCounter_->setCount(displayGoodCount_);
    badCounter_->setCount(displayBadCount_);
    // The drawer is built after the face, so its widgets are filled in only once they are there.
    // This one label stands for the whole group, which buildDrawer() creates together.
    if (trueGood_) {
        trueGood_->setText(QString::number(goodCount_));
        trueBad_->setText(QString::number(badCount_));
        clearGood_->setEnabled(goodCount_ > 0);
        clearBad_->setEnabled(badCount_ > 0);
        focusPicker_->setValue(focusRing_);
        breakPicker_->setValue(breakRing_);
    }
}

// The remaining translated texts, the status and the button's tooltip, depend on the state and are
// renewed by refreshView().
void PomodoroPage::retranslate() {
    title_->setText(layer_.catalogue().t(QStringLiteral("番茄钟")));
    settingsButton_->setText(layer_.catalogue().t(QStringLiteral("设置")));
    refreshView();
}

void PomodoroPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fx_->setGeometry(rect());
    // The order of the two raises keeps the stacking: the animation layer above the page's
    // contents, and the drawer above the layer, so that sprites do not run across an open drawer.
    fx_->raise();
    if (drawer_)
        drawer_->raise();
}

} // namespace brimbell
