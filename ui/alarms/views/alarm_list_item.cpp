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

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QJsonArray>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <memory>

namespace brimbell {

namespace {

// Draws one alarm row and carries out its actions. retranslate() takes the texts from copy_,
// layoutChildren() turns them into rectangles and paintEvent() draws into those. The switch and
// buttons are only painted until goLive() puts real widgets in the same rectangles, on hover,
// focus, a press or for a screen reader. Changes go to the records service first; copy_ follows
// only a successful answer, and bus events then tell the rest of the window. A clock timer moves
// the countdown on while the row is visible.
constexpr int padding = 14;
// Fixed, so the names line up from row to row: their column starts at 14 + 132 + 8 = 154 however
// wide the time is.
constexpr int timeAreaWidth = 132;
constexpr int gap = 8;
constexpr int timePx = 20;
// Used in two ways: the controls take it as their opacity, the texts as the share of background
// mixed in. The two look alike only at 0.5, where what is kept equals what is lost.
constexpr qreal dimOpacity = 0.5;

const QLatin1String idKey("id");
const QLatin1String onStateKey("on_state");
const QLatin1String contentKey("content");
const QLatin1String categoryKey("category");

// The row's fonts, their metrics and what was measured in them, made once
// for every row of every list and made again when the program's font
// changes (a language switch changes its family) or the screens' logical
// DPI does (a font's metrics follow it). Gone with the application, before
// the font machinery they need.
struct RowFonts {
    // The countdown's width comes from a sample text, so its rectangle keeps its size while the
    // digits change.
    RowFonts(const QFont& app, int screenDpi)
        : base(app), dpi(screenDpi), time(made(timePx, QFont::Bold)), countdown(made(13)),
          name(made(14, QFont::Bold)), small(made(12)), tip(made(11)),
          countdownWidth(countdown.metrics().horizontalAdvance(QStringLiteral("000:00  "))) {}
    // What sizedFont() sets wins; resolve() fills in only what it left unset.
    QFont made(int px, QFont::Weight weight = QFont::Normal) const {
        // The family stays the program's, so it follows a language switch.
        return Theme::sizedFont(px, weight).resolve(base);
    }
    // The order of these members matters, as they are initialised in it: made() reads base, and
    // countdownWidth reads countdown.
    const QFont base;
    const int dpi;
    const MeasuredFont time, countdown, name, small, tip;
    const int countdownWidth;
};

// The resolution a QFont is made for when no device is named.
int fontDpi() {
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 100;
}

// The holder itself is a static and may outlast the application; dropRowFonts() empties it before
// that.
std::unique_ptr<RowFonts>& rowFontsSlot() {
    static std::unique_ptr<RowFonts> fonts;
    return fonts;
}

void dropRowFonts() {
    rowFontsSlot().reset();
}

// The result is good only until a call that finds another font or resolution, which replaces the
// whole object. Take it anew for each use instead of keeping the reference.
const RowFonts& rowFonts() {
    std::unique_ptr<RowFonts>& fonts = rowFontsSlot();
    const QFont app = QApplication::font();
    const int dpi = fontDpi();
    if (!fonts) {
        // Registered only when the holder is empty, so that font changes do not pile up further
        // routines.
        qAddPostRoutine(dropRowFonts);
        fonts = std::make_unique<RowFonts>(app, dpi);
    } else if (fonts->base != app || fonts->dpi != dpi) {
        fonts = std::make_unique<RowFonts>(app, dpi);
    }
    return *fonts;
}

// color moved toward to by t (0 none, 1 all the way).
QColor mixed(const QColor& color, const QColor& to, qreal t) {
    // Each channel, alpha included, goes the share t of the way: red 0.2 moved toward 1.0 by 0.5
    // gives 0.2 + 0.8 * 0.5 = 0.6.
    return QColor::fromRgbF(float(color.redF() + (to.redF() - color.redF()) * t),
                            float(color.greenF() + (to.greenF() - color.greenF()) * t),
                            float(color.blueF() + (to.blueF() - color.blueF()) * t),
                            float(color.alphaF() + (to.alphaF() - color.alphaF()) * t));
}

bool isCountDown(const QJsonObject& record) {
    return AlarmRecord::kind(record) == AlarmKind::countDown;
}

// A screen reader that comes after the rows were made must still find
// named controls on every row: they all go live then.
class LiveOnAccessibility : public QAccessible::ActivationObserver {
public:
    LiveOnAccessibility() { QAccessible::installActivationObserver(this); }
    ~LiveOnAccessibility() override { QAccessible::removeActivationObserver(this); }
    void accessibilityActiveChanged(bool active) override {
        active_ = active;
        // Rows that went live stay so when the screen reader leaves; only new rows are then made
        // without controls.
        if (!active)
            return;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            // findChildren() leaves out the widget it is called on, so a row that is a window
            // itself is handled here. A row met twice does no harm, since goLive() returns at once
            // the second time.
            if (auto* row = qobject_cast<AlarmListItem*>(window))
                row->goLive();
            const QList<AlarmListItem*> rows = window->findChildren<AlarmListItem*>();
            for (AlarmListItem* row : rows)
                row->goLive();
        }
    }
    // active_ holds what the observer was told; QAccessible is asked too, for a reader that was
    // there before the observer.
    bool isActive() const { return active_ || QAccessible::isActive(); }

private:
    bool active_ = false;
};

// Whether a screen reader is about; the rows watch from the first one made.
bool accessibilityInUse() {
    static LiveOnAccessibility observer;
    return observer.isActive();
}

} // namespace

// fm_ is made from font_, so font_ must be declared before it in the class.
MeasuredFont::MeasuredFont(const QFont& font) : font_(font), fm_(font_) {}

// Remembers each width, since the same few texts are measured for many rows and on many paints.
int MeasuredFont::horizontalAdvance(const QString& text) const {
    const auto known = widths_.constFind(text);
    if (known != widths_.constEnd())
        return *known;
    // A full cache is emptied as a whole: memory stays bounded, and the texts still in use are
    // simply measured again.
    if (widths_.size() >= capacity)
        widths_.clear();
    const int width = fm_.horizontalAdvance(text);
    widths_.insert(text, width);
    return width;
}

QString MeasuredFont::elidedText(const QString& text, int width) const {
    // The width is part of the key because one text is cut differently in rectangles of different
    // widths.
    const std::pair<QString, int> key{text, width};
    const auto known = elided_.constFind(key);
    if (known != elided_.constEnd())
        return *known;
    if (elided_.size() >= capacity)
        elided_.clear();
    const QString shown = fm_.elidedText(text, Qt::ElideRight, width);
    elided_.insert(key, shown);
    return shown;
}

const MeasuredFont& AlarmListItem::timeFont() {
    return rowFonts().time;
}

// data_ stays as the list handed it over, while copy_ takes on the changes the service has
// confirmed; they are equal only at first.
AlarmListItem::AlarmListItem(UiLayer& layer, Requester& requester, AlarmScheduler& scheduler,
                             const QJsonObject& data, const QString& category, const QJsonValue& index,
                             bool readonly, QWidget* parent)
    : QWidget(parent), layer_(layer), clock_(layer.clock()), records_(requester), scheduler_(scheduler),
      data_(data), copy_(data), category_(category), index_(index), readonly_(readonly) {
    setObjectName(QStringLiteral("alarmListItem"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read once and not renewed when an answer changes copy_. Both must be set before the
    // retranslate callback is registered, as the texts use name_ and the layout uses kind_.
    kind_ = AlarmRecord::kind(copy_);
    name_ = AlarmRecord::name(copy_);

    if (readonly_) {
        setCursor(Qt::ArrowCursor);
    } else {
        // The row itself takes the focus: its list moves it with the arrows.
        setFocusPolicy(Qt::TabFocus);
    }

    retranslateWith(layer_.catalogue(), this, [this] { retranslate(); });

    // There are no controls yet, so this lays the row out and leaves the countdown alone: a row
    // under construction is not visible, and showEvent() starts the timer later.
    applyDimming();
    if (!readonly_) {
        // The first such question also installs the observer, through which this row goes live if
        // a screen reader starts later.
        if (accessibilityInUse())
            goLive();
    }
}

// Goes one way and may be called any number of times: the first call makes the controls, later
// ones return at once. Read-only rows never get any.
void AlarmListItem::goLive() {
    if (live_ || readonly_)
        return;
    live_ = true;
    switch_ = new Switch(this);
    switch_->setChecked(isOn());
    // The switch passes a wanted change on and waits: onSwitchAsked() calls done with true or
    // false once the service has answered.
    switch_->setBeforeChange(
        [this](bool wanted, Switch::Done done) { onSwitchAsked(wanted, std::move(done)); });
    edit_ = new IconButton(QStringLiteral("pencil"), this);
    more_ = new IconButton(QStringLiteral("more"), this);
    connect(edit_, &IconButton::clicked, this, [this] { Q_EMIT editRequested(); });
    connect(more_, &IconButton::clicked, this, [this] { openMenu(); });
    // Made late, they would join the end of the window's focus chain: they
    // follow the row, as when they were made with it.
    setTabOrder(this, switch_);
    // Each call places its second widget right after its first, so the calls must follow the
    // chain: row, switch, pencil, more.
    setTabOrder(switch_, edit_);
    setTabOrder(edit_, more_);
    // Earlier calls of this returned without effect, as there was no switch to name yet.
    applyControlTexts();
    const qreal opacity = isDimmed() ? dimOpacity : 1.0;
    // Children added to a parent that is already on screen stay hidden until shown.
    for (QWidget* w :
         {static_cast<QWidget*>(switch_), static_cast<QWidget*>(edit_), static_cast<QWidget*>(more_)})
        w->show();
    switch_->setPaintOpacity(opacity);
    edit_->setPaintOpacity(opacity);
    more_->setPaintOpacity(opacity);
    // The new widgets have no place yet; they get the rectangles their pictures had, so nothing
    // jumps.
    layoutChildren();
    // From now on paintEvent() leaves the controls out, and this repaint clears away their
    // pictures.
    update();
}

// Asking for a control makes the row live first. A read-only row has none even after that, so
// callers must expect null there; the same holds for the two buttons below.
Switch* AlarmListItem::onSwitch() {
    goLive();
    return switch_;
}

IconButton* AlarmListItem::editButton() {
    goLive();
    return edit_;
}

IconButton* AlarmListItem::moreButton() {
    goLive();
    return more_;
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

// Decides whether the layout sets room aside for the countdown. Visibility is not asked, unlike in
// updateCountdownTicking(), so a row laid out while hidden has the room ready when it appears.
bool AlarmListItem::countdownShown() const {
    return kind_ == AlarmKind::countDown && isOn() && isCountDown(copy_) &&
           !AlarmListTexts::isDelayedCopy(copy_);
}

// Without a loop it is the first time, or an empty text when the record gives none.
QString AlarmListItem::shownTimeText() const {
    return carousel_ ? carousel_->currentText() : timeTexts_.value(0);
}

void AlarmListItem::measureTimes() {
    // Rows share their times ("07:30" on many of them): measured once.
    const MeasuredFont& font = rowFonts().time;
    int widest = 0;
    for (const QString& t : std::as_const(timeTexts_))
        widest = qMax(widest, font.horizontalAdvance(t));
    // The widest time counts, so the loop can change texts without a new layout: times 48 and 52
    // pixels wide give 54, and no times give 2.
    timeWidth_ = widest + 2;
}

QSize AlarmListItem::sizeHint() const {
    return {360, itemHeight};
}

// Rebuilds whatever is worded from copy_, not only after a language switch: sendSkip() calls it
// too once the skip is stored.
void AlarmListItem::retranslate() {
    MessageCatalogue& cat = layer_.catalogue();
    const QStringList times = AlarmListTexts::timeTexts(copy_, cat);
    summary_ = AlarmListTexts::repeatSummary(copy_, cat);
    tips_ = AlarmListTexts::tips(copy_, cat);
    skipText_ = AlarmListTexts::skipNote(copy_, clock_.nowMs(), cat);
    if (!skipText_.isEmpty())
        tips_.append(skipText_);
    // The time area is built again only when its texts changed or when having a loop does not fit
    // their number, so an unchanged loop is not set up anew.
    if (times != timeTexts_ || (times.size() > 1) != bool(carousel_)) {
        timeTexts_ = times;
        buildTimeArea();
    }
    // Must come after the new texts and before layoutChildren(), which takes the time's width from
    // it.
    measureTimes();
    applyControlTexts();
    // What a screen reader says of the row: the name with its times, then
    // how it repeats and its notes.
    setAccessibleName(QStringList{name_, timeTexts_.join(QLatin1Char(' '))}.join(QStringLiteral("，")));
    QStringList about{summary_};
    about.append(tips_);
    // A row without a summary would otherwise be read out with a stray comma.
    about.removeAll(QString());
    setAccessibleDescription(about.join(QStringLiteral("，")));
    // The entries carry translated texts and depend on the skip state, so an existing menu is
    // refilled; otherwise menu() fills it when first asked for.
    if (menu_)
        rebuildMenu();
    layoutChildren();
    update();
}

void AlarmListItem::applyControlTexts() {
    // goLive() makes the three controls together, so the switch stands for all of them.
    if (!switch_)
        return;
    MessageCatalogue& cat = layer_.catalogue();
    edit_->setToolTip(cat.t(QStringLiteral("修改闹钟")));
    more_->setToolTip(cat.t(QStringLiteral("更多操作")));
    switch_->setAccessibleName(cat.t(QStringLiteral("开启闹钟")));
    // Every row's switch has the same name; the alarm's own name tells them apart.
    switch_->setAccessibleDescription(name_);
}

// Brings the loop in line with the number of times: made for two or more, kept and refilled if
// already there, removed for one or none.
void AlarmListItem::buildTimeArea() {
    if (timeTexts_.size() > 1) {
        if (!carousel_) {
            carousel_ = new TextCarousel(clock_, this);
            carousel_->setTransitionMs(300);
            // A loop made while the row is on screen has missed showEvent(), so it is told the
            // present state here.
            carousel_->setShown(isVisible());
            // Only the time area is repainted for each change, not the whole row.
            connect(carousel_, &TextCarousel::changed, this, [this] { update(timeRect_); });
        }
        carousel_->setTexts(timeTexts_);
        carousel_->setAutoplayInterval(carouselIntervalMs);
    } else if (carousel_) {
        delete carousel_;
        // The other methods take this pointer as the sign that there is a loop, so it must not
        // stay set.
        carousel_ = nullptr;
    }
}

void AlarmListItem::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

// Must run after a change of size, font, time texts or on/off state, because painting, clicks and
// drags all go by the rectangles set here.
void AlarmListItem::layoutChildren() {
    const int h = height();
    // Goes inward from the right edge. With buttons of 28 and a switch track of 36 pixels, a row
    // 360 wide has "more" at 350 - 28 = 322, the pencil at 322 - 30 = 292 and the switch at 292 -
    // 44 = 248.
    int right = width() - 10;
    if (!readonly_) {
        // The same places whether the controls are painted or widgets.
        const int b = IconButton::defaultButtonPx;
        right -= b;
        moreRect_ = QRect(right, (h - b) / 2, b, b);
        right -= 2 + b;
        editRect_ = QRect(right, (h - b) / 2, b, b);
        right -= gap + Switch::trackWidth;
        switchRect_ = QRect(right, (h - Switch::trackHeight) / 2, Switch::trackWidth, Switch::trackHeight);
        if (live_) {
            more_->setGeometry(moreRect_);
            edit_->setGeometry(editRect_);
            switch_->setGeometry(switchRect_);
        }
    }
    const RowFonts& fonts = rowFonts();
    const int needed = timeTextWidth();
    int width = qMin(needed, timeAreaWidth);
    // Cleared first: an invalid rectangle is how painting and ticking know that no countdown is
    // shown.
    countdownRect_ = QRect();
    if (countdownShown()) {
        const int cw = fonts.countdownWidth;
        // The countdown takes its room from the time. If it is 60 wide, the time gets at most 132
        // - 60 - 4 = 68, and the countdown then starts at 14 + 68 + 4 = 86 and ends at 146, just
        // where the time area ends.
        width = qMin(needed, timeAreaWidth - cw - 4);
        countdownRect_ = QRect(padding + width + 4, 0, cw, h);
    }
    // The loop keeps room below the text for its dots.
    const int th = carousel_ ? qMin(h - 6, fonts.time.height() + Carousel::dotRoom + 4) : h;
    timeRect_ = QRect(padding, (h - th) / 2, width, th);
}

void AlarmListItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the middle of a 1 pixel border on pixel centres, so smoothing does
    // not spread it over two. The focus ring is 2 wide and goes in by another half, or its outer
    // part would be cut off.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = Theme::divider;
    QColor background = Theme::background;
    // Dragging wins over hovering, as the pointer is on the row in both cases.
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
    p.setPen(QPen(ink(border), focusRing ? 2 : 1));
    p.setBrush(ink(background));
    p.drawRoundedRect(focusRing ? card.adjusted(0.5, 0.5, -0.5, -0.5) : card, Theme::panelRadius,
                      Theme::panelRadius);
    paintTexts(p);
    // Live controls draw themselves. A picture beneath them would show through when the row is off
    // and they are half transparent.
    if (!readonly_ && !live_)
        paintControls(p);
}

void AlarmListItem::paintControls(QPainter& p) {
    // As the widgets would paint themselves, at rest: an idle row has not
    // been hovered, focused or pressed.
    const qreal opacity = isDimmed() ? dimOpacity : 1.0;
    const qreal dpr = devicePixelRatioF();
    Switch::Look sw;
    sw.checked = isOn();
    // At rest the knob is at one end or the other, never on its way.
    sw.position = sw.checked ? 1.0 : 0.0;
    sw.enabled = isEnabled();
    sw.opacity = opacity;
    Switch::paint(p, switchRect_, sw, dpr);
    for (const auto& [name, rect] :
         {std::pair{QStringLiteral("pencil"), editRect_}, std::pair{QStringLiteral("more"), moreRect_}}) {
        IconButton::Look look = IconButton::restingLook(name);
        look.enabled = isEnabled();
        look.opacity = opacity;
        IconButton::paint(p, rect, look, dpr);
    }
}

QColor AlarmListItem::ink(const QColor& color) const {
    // Off, the row is half seen: its colours halfway to the background it
    // lies on. Mixed rather than painted with a painter opacity, which
    // sends every glyph through the slow blending path.
    return isDimmed() ? mixed(color, Theme::background, dimOpacity) : color;
}

void AlarmListItem::paintTexts(QPainter& p) {
    const RowFonts& fonts = rowFonts();
    if (carousel_) {
        // Cross-fading, it paints a frame after another: the cut forms are kept.
        const MeasuredFont& time = fonts.time;
        // The text colour goes in unmixed together with the share to dim by, so ink() must not be
        // applied to it as well.
        carousel_->paint(p, timeRect_, time.font(), Theme::text, isDimmed() ? dimOpacity : 0.0,
                         [&time](const QString& text, int width) { return time.elidedText(text, width); });
    } else {
        p.setFont(fonts.time.font());
        p.setPen(ink(Theme::text));
        p.drawText(timeRect_, Qt::AlignLeft | Qt::AlignVCenter,
                   fonts.time.elidedText(timeTexts_.value(0), timeRect_.width()));
    }
    // layoutChildren() leaves this rectangle invalid when there is no countdown to show.
    if (countdownRect_.isValid()) {
        // A new text every second, each painted once: not worth keeping.
        p.setFont(fonts.countdown.font());
        p.setPen(ink(Theme::accent));
        p.drawText(countdownRect_, Qt::AlignLeft | Qt::AlignVCenter,
                   fonts.countdown.metrics().elidedText(countdown_, Qt::ElideRight, countdownRect_.width()));
    }

    // Name over summary and tips, between the time area and the controls.
    const int left = padding + timeAreaWidth + gap;
    const int right = !readonly_ ? switchRect_.left() - gap : width() - padding;
    // With the switch at 248 the texts run from 154 to 240 and get 86 pixels. In a very narrow row
    // right falls below left, and the width stays at 0 instead of going negative.
    const int textWidth = qMax(0, right - left);
    const MeasuredFont& name = fonts.name;
    const MeasuredFont& small = fonts.small;
    const MeasuredFont& tip = fonts.tip;
    const bool second = !summary_.isEmpty() || !tips_.isEmpty();
    const int lineGap = 6;
    // Both lines are centred as one block. With font heights of 18, 15 and 13 it is 18 + 6 +
    // max(15, 17) = 41 high, and in a row of 64 it starts at y = 11; a name alone would start at
    // 23.
    const int block = name.height() + (second ? lineGap + qMax(small.height(), tip.height() + 4) : 0);
    int y = (height() - block) / 2;

    p.setFont(name.font());
    p.setPen(ink(Theme::text));
    p.drawText(QRect(left, y, textWidth, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
               name.elidedText(name_, textWidth));
    if (!second)
        return;
    y += name.height() + lineGap;
    const int lineH = qMax(small.height(), tip.height() + 4);
    int x = left;
    if (!summary_.isEmpty()) {
        p.setFont(small.font());
        p.setPen(ink(Theme::textSecondary));
        // The cut text is kept because the chips start behind what is really drawn, not behind the
        // full summary.
        const QString shown = small.elidedText(summary_, textWidth);
        p.drawText(QRect(x, y, textWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += small.horizontalAdvance(shown) + gap;
    }
    p.setFont(tip.font());
    const bool on = isOn();
    for (const QString& text : std::as_const(tips_)) {
        // The text is centred in its chip, so the extra 10 leaves 5 pixels on either side.
        const int w = tip.horizontalAdvance(text) + 10;
        // Chips are drawn whole or not at all, and the first that does not fit ends the row. With
        // the limit at 240 and x at 200, one 40 wide still fits and one 41 wide does not. The skip
        // note comes last in tips_, so it is the first to go.
        if (x + w > left + textWidth)
            break;
        const QRectF chip(x, y + (lineH - (tip.height() + 2)) / 2.0, w, tip.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(ink(on ? Theme::accentSoft : Theme::backgroundSoft));
        p.drawRoundedRect(chip, 3, 3);
        p.setPen(ink(on ? Theme::accent : Theme::textSecondary));
        p.drawText(chip, Qt::AlignCenter, text);
        x += w + 4;
    }
}

bool AlarmListItem::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        // The time area has a hover title of its own: all the times.
        auto* help = static_cast<QHelpEvent*>(event);
        if (timeRect_.contains(help->pos()) && !timeTexts_.isEmpty()) {
            QToolTip::showText(help->globalPos(), timeToolTip(), this, timeRect_);
            return true;
        }
        // Elsewhere on the row the usual tooltip handling applies.
        return QWidget::event(event);
    }
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ScreenChangeInternal: {
        // The measuring below goes through rowFonts(): the first row to get the news has the
        // shared fonts made again, and the others find them ready.
        const bool handled = QWidget::event(event);
        // The metrics changed with the font (or the screen's resolution):
        // the time area with them.
        measureTimes();
        layoutChildren();
        update();
        return handled;
    }
    default:
        return QWidget::event(event);
    }
}

void AlarmListItem::mousePressEvent(QMouseEvent* event) {
    // A press on a painted control (a click without the pointer having
    // come in first): the row goes live and the real control takes it.
    if (!readonly_ && !live_) {
        const QPoint pos = event->position().toPoint();
        // The position is checked against the rectangles and not the widgets, which do not exist
        // yet.
        if (switchRect_.contains(pos) || editRect_.contains(pos) || moreRect_.contains(pos)) {
            goLive();
            QWidget* target = switchRect_.contains(pos) ? static_cast<QWidget*>(switch_)
                              : editRect_.contains(pos) ? static_cast<QWidget*>(edit_)
                                                        : static_cast<QWidget*>(more_);
            // Qt sends the moves and the release to the widget that got the press, which is this
            // row. The target is remembered so that they can be passed on until the buttons are
            // up.
            pressTarget_ = target;
            forwardMouse(event);
            event->accept();
            return;
        }
    }
    if (carousel_ && event->button() == Qt::LeftButton) {
        // The loop counts from the corner of its own area, so the row's position is shifted by
        // that corner; a negative answer means no dot was hit.
        const int dot = carousel_->dotAt(event->position().toPoint() - timeRect_.topLeft(), timeRect_.size());
        if (dot >= 0) {
            event->accept();
            carousel_->setCurrentIndex(dot);
            return;
        }
    }
    // The base class ignores the press, so it goes on to the parent widget.
    QWidget::mousePressEvent(event);
}

void AlarmListItem::mouseMoveEvent(QMouseEvent* event) {
    if (pressTarget_) {
        forwardMouse(event);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void AlarmListItem::mouseReleaseEvent(QMouseEvent* event) {
    if (pressTarget_) {
        forwardMouse(event);
        // buttons() names those still held after this release, so with two pressed the control
        // stays the target until the second is up.
        if (!event->buttons())
            pressTarget_.clear();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Callers make sure that pressTarget_ is set. The control gets an event of its own because
// positions are relative to the receiver.
void AlarmListItem::forwardMouse(QMouseEvent* event) {
    QWidget* target = pressTarget_;
    // Only the rounded point is mapped, and the fraction is added back: x = 100.4 over a control
    // at 80 becomes 20 + 0.4 = 20.4.
    const QPointF local = QPointF(target->mapFrom(this, event->position().toPoint())) +
                          (event->position() - QPointF(event->position().toPoint()));
    QMouseEvent handed(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                       event->buttons(), event->modifiers(), event->pointingDevice());
    handed.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(target, &handed);
    // The row's event takes over the control's answer, so a move the control ignored can still go
    // on to the parent.
    event->setAccepted(handed.isAccepted());
}

void AlarmListItem::focusInEvent(QFocusEvent* event) {
    // Taken before goLive(), which changes it; only the focus that brings the controls into being
    // needs the special case below.
    const bool wasLive = live_;
    goLive();
    // Coming back with Shift+Tab from the next row: had the controls been
    // there, the last of them would have taken the focus.
    if (!wasLive && live_ && event->reason() == Qt::BacktabFocusReason) {
        more_->setFocus(Qt::BacktabFocusReason);
        return;
    }
    QWidget::focusInEvent(event);
}

void AlarmListItem::enterEvent(QEnterEvent* event) {
    // The controls are there before the pointer reaches them, so an ordinary click goes straight
    // to the widget.
    goLive();
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void AlarmListItem::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

// To be called whenever on_state in copy_ has changed: the opacity, the layout and the countdown
// timer all depend on it.
void AlarmListItem::applyDimming() {
    // The controls are widgets of their own: they dim themselves alike.
    const qreal opacity = isDimmed() ? dimOpacity : 1.0;
    if (live_) {
        switch_->setPaintOpacity(opacity);
        edit_->setPaintOpacity(opacity);
        more_->setPaintOpacity(opacity);
    }
    // A countdown has its room only while the alarm is on, so the time's width may change here.
    layoutChildren();
    updateCountdownTicking();
    update();
}

void AlarmListItem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (carousel_)
        carousel_->setShown(true);
    // Shown again: the time left as it is now, not as it was when hidden.
    if (!countdown_.isEmpty() && !countdownTimer_)
        countdownTick();
    updateCountdownTicking();
}

void AlarmListItem::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (carousel_)
        carousel_->setShown(false);
    // isVisible() is already false at this point, so this cancels the timer and a hidden row
    // causes no wake-ups.
    updateCountdownTicking();
}

// Starts or stops the timer by comparing what is wanted with what runs, so extra calls change
// nothing. A countdownTimer_ of 0 stands for no timer.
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
    // Each clock entry serves for one tick, which books the next. The number is set to 0 first,
    // since the entry it named has fired and is no longer there to cancel.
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
    // showEvent() calls this without the test in updateCountdownTicking(), so the state is asked
    // again.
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
    // Past zero but not yet overdue: the last text stays, and the scheduler still has time to ring
    // the alarm itself.
    if (*left < 0)
        return;
    const QString text = AlarmListTexts::countdownText(*left);
    // The same text needs no repaint.
    if (text == countdown_)
        return;
    countdown_ = text;
    if (countdownRect_.isValid())
        update(countdownRect_);
}

// Asks the service first and changes the row only on success, so the switch never shows a state
// that was not stored.
void AlarmListItem::onSwitchAsked(bool, std::function<void(bool)> done) {
    // Worked out from copy_ and not from the value the switch wants: an alarm that is on gets 0,
    // one that is off gets 1.
    const int newState = isOn() ? 0 : 1;
    // Taken once, so the request and the row's copy hold the same start however long the answer
    // takes.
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
    // The answer may come after the row or the whole window is gone, so both are guarded, and the
    // rest is captured by value.
    QPointer<AlarmListItem> self(this);
    QPointer<UiLayer> layer(&layer_);
    const QString category = category_;
    records_.update(id, change,
                    [self, layer, id, change, category, moment, newState, countdown,
                     done](const RecordsAnswer<RecordsDone>& answer) {
                        // On failure copy_ and the cache stay as they were, and the switch is told
                        // that the change did not happen.
                        if (!answer.ok()) {
                            if (self)
                                done(false);
                            return;
                        }
                        if (self) {
                            self->copy_.insert(onStateKey, newState);
                            if (countdown) {
                                // Read afresh, because another answer, such as that of a skip, may
                                // have changed the content since the request went out.
                                QJsonObject content = AlarmRecord::content(self->copy_);
                                content.insert(QLatin1String("lastAlarmTimestamp"), double(moment));
                                self->copy_.insert(contentKey, content);
                                // The time left from before the restart must not be shown while
                                // the next tick is awaited.
                                self->countdown_.clear();
                            }
                        }
                        // The cache follows even when the list dropped the item meanwhile.
                        if (layer) {
                            QJsonObject payload = RecordsClient::updateBody(id, change);
                            payload.insert(categoryKey, category);
                            layer->bus().emit(Event_updateLocalDataByOnChanged, payload);
                        }
                        // Asked again because a listener on the bus may have removed the row just
                        // now.
                        if (self) {
                            done(true);
                            // Comes after the change to copy_, from which it reads the new state.
                            self->applyDimming();
                        }
                    });
}

// Made on first use, as most of its cost would be wasted on rows whose menu is not opened. A
// read-only row gives null.
QMenu* AlarmListItem::menu() {
    if (readonly_)
        return nullptr;
    goLive();
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("alarmItemMenu"));
        rebuildMenu();
    }
    return menu_;
}

void AlarmListItem::rebuildMenu() {
    MessageCatalogue& cat = layer_.catalogue();
    // Removes the old entries, which belong to the menu and are deleted with their connections;
    // without it each refill would double the list.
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
            // Worked out when the menu is filled, not when it opens, which is why skipNextRing()
            // looks for the next ring again.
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
        // The alarm's own group stays in the list but cannot be chosen.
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
    // The menu may be older than the record, so its conditions are checked once more before
    // anything is sent.
    if (!canSkip() || isSkipping())
        return;
    const auto next = RingRules::nextRing(copy_, clock_.now(), scheduler_.holidays(), false);
    if (!next)
        return;
    // The moment goes as milliseconds in a double, which is exact for whole numbers up to 2^53,
    // far above the present 13 digits.
    sendSkip(QJsonValue(double(next->toMSecsSinceEpoch())));
}

void AlarmListItem::cancelSkip() {
    if (!canSkip())
        return;
    // Null is the sign for sendSkip() to take the entry out.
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
            // The row may be gone while its window stays, so row and layer are checked separately.
            // The sent content becomes the row's own, and retranslate() then renews the note and
            // the menu from it.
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
            // Sent after the cache event, so the reload it asks for finds the scheduler's data
            // already changed.
            layer->bus().emit(Event_updateAlarmList, QJsonObject{{categoryKey, category}});
        });
}

void AlarmListItem::openMenu() {
    goLive();
    QMenu* m = menu();
    if (!m)
        return;
    // Lines the menu's right edge up with the button's, just below it: for a button 28 wide and a
    // menu of 160 it starts at 28 - 160 = -132. popup() returns at once and does not wait for a
    // choice.
    m->popup(more_->mapToGlobal(QPoint(more_->width() - m->sizeHint().width(), more_->height())));
}

void AlarmListItem::moveTo(const QString& category) {
    if (readonly_ || category == category_)
        return;
    QPointer<UiLayer> layer(&layer_);
    // Kept by value, as the callback does not hold the row, which may be gone by the time the
    // answer comes. The row changes nothing in itself; the reload does that.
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
    // While the question is open a further request opens no second one.
    if (readonly_ || (deleteDialog_ && deleteDialog_->isOpen()))
        return;
    MessageCatalogue& cat = layer_.catalogue();
    auto* dialog = new Dialog(Overlay::hostFor(this), cat);
    dialog->setObjectName(QStringLiteral("deleteAlarmDialog"));
    dialog->setPanelWidth(320);
    dialog->setMaskClosable(false);
    dialog->setIconName(QStringLiteral("trash"), Theme::error);
    dialog->setTitleKey(QStringLiteral("删除闹钟"));
    // A copy, because the dialog may word its text again after the row is gone.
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
    // The dialog is the receiver, so the connection holds even if the row is replaced. The inner
    // callback in turn needs neither of them, only the guarded layer and the category.
    connect(dialog, &Dialog::accepted, dialog, [records, layer, id, category]() mutable {
        records.remove(id, [layer, category](const RecordsAnswer<RecordsDone>& answer) {
            if (answer.ok() && layer)
                layer->bus().emit(Event_updateAlarmList, QJsonObject{{categoryKey, category}});
        });
    });
    deleteDialog_ = dialog;
    dialog->openDialog();
}

// Tells the list whether a press here may begin a drag; places that answer a click of their own
// are left out.
bool AlarmListItem::startsDragAt(const QPoint& pos) const {
    if (readonly_)
        return false;
    // The controls, painted or widgets, are where they are drawn.
    if (switchRect_.contains(pos) || editRect_.contains(pos) || moreRect_.contains(pos))
        return false;
    if (carousel_ && carousel_->dotsShown()) {
        const QPoint inCarousel = pos - timeRect_.topLeft();
        for (int i = 0; i < carousel_->count(); ++i) {
            // Distance is counted as x plus y, which makes a diamond around each dot: 5 across and
            // 3 down is 8 and belongs to the dot, 5 and 4 is 9 and may start a drag.
            if ((carousel_->dotCenter(i, timeRect_.size()) - inCarousel).manhattanLength() <= 8)
                return false;
        }
    }
    return rect().contains(pos);
}

void AlarmListItem::setDragging(bool dragging) {
    // Setting the same state again, as may happen on each move of a drag, causes no repaint.
    if (dragging_ == dragging)
        return;
    dragging_ = dragging;
    update();
}

} // namespace brimbell
