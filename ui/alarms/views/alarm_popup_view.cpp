// SPDX-License-Identifier: MIT
#include "ui/alarms/views/alarm_popup_view.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
// Angle brackets: AUTOUIC would take a quoted ".../ui_*.h" include for a form header.
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ui/core/ui_layer.h>

namespace brimbell {

namespace {

const QString laterKey = QStringLiteral("稍后提醒");

// White text stays readable on light colours with a soft dark halo.
void addShadow(QWidget* w, int blur) {
    w->setGraphicsEffect(new CachedShadowEffect(blur, w));
}

// How much to darken a background so white text keeps its contrast: nothing
// for dark colours, up to a third for the lightest.
int scrimAlpha(const QColor& c) {
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    return int(std::clamp((luminance - 0.4) * 1.4, 0.0, 0.36) * 255);
}

} // namespace

CachedShadowEffect::CachedShadowEffect(int blurRadius, QWidget* widget)
    : QGraphicsDropShadowEffect(widget), widget_(widget) {
    setBlurRadius(blurRadius);
    setOffset(0, 1);
    setColor(QColor(0, 0, 0, 120));
}

void CachedShadowEffect::invalidate() {
    composed_ = QImage();
    update();
}

void CachedShadowEffect::sourceChanged(ChangeFlags flags) {
    QGraphicsDropShadowEffect::sourceChanged(flags);
    composed_ = QImage();
}

CachedShadowEffect::Look CachedShadowEffect::lookNow(const QPainter& painter) const {
    Look look;
    if (const auto* label = qobject_cast<const QLabel*>(widget_))
        look.text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget_))
        look.text = button->text();
    look.size = widget_->size();
    look.font = widget_->font().key();
    look.palette = widget_->palette().cacheKey();
    look.styleSheet = widget_->styleSheet();
    const auto* button = qobject_cast<const QAbstractButton*>(widget_);
    look.state = (widget_->isEnabled() ? 1 : 0) | (widget_->underMouse() ? 2 : 0) |
                 (button && button->isDown() ? 4 : 0) | (button && button->isChecked() ? 8 : 0) |
                 (widget_->hasFocus() ? 16 : 0);
    look.pixelRatio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    return look;
}

void CachedShadowEffect::draw(QPainter* painter) {
    const QTransform world = painter->worldTransform();
    const QPoint origin = world.map(QPointF(0, 0)).toPoint();
    // Scaled or turned, the cached picture would not fit (never so in the popup).
    const bool transformed = world.type() > QTransform::TxTranslate;
    const Look look = lookNow(*painter);
    if (composed_.isNull() || transformed || !(look == look_)) {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
        if (pixmap.isNull())
            return;
        // The base class draws halo and widget at `offset` with no world
        // transform; a window on the image moves that to its corner.
        composed_ = QImage(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
        composed_.setDevicePixelRatio(pixmap.devicePixelRatio());
        composed_.fill(Qt::transparent);
        QPainter p(&composed_);
        const QSize logical = pixmap.deviceIndependentSize().toSize();
        p.setWindow(QRect(offset, logical));
        p.setViewport(QRect(QPoint(0, 0), logical));
        QGraphicsDropShadowEffect::draw(&p);
        corner_ = offset - origin;
        look_ = look;
        ++blurs_;
    }
    // Where and how the base class puts its halo and the widget.
    painter->setWorldTransform(QTransform());
    painter->drawImage(origin + corner_, composed_);
    painter->setWorldTransform(world);
}

AlarmPopupView::AlarmPopupView(UiLayer& layer, SoundCatalogue& sounds, QWidget* parent)
    : QWidget(parent), layer_(layer), clock_(layer.clock()), sounds_(sounds), fade_(new QTimer(this)) {
    setObjectName(QStringLiteral("showAlarmView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);

    readStartParams();

    titleBar_ = new TitleBar(layer_.catalogue(), layer_.host(), this);
    titleBar_->setIsMainTitle(false);
    titleBar_->setPopupId(popupId_);
    // On the drifting colour the bar's title and close icon are white too.
    titleBar_->setStyleSheet(
        QStringLiteral("QLabel#brimbellTitle { color: rgba(255, 255, 255, 235); background: transparent; }"));
    if (QLabel* barTitle = titleBar_->findChild<QLabel*>(QStringLiteral("brimbellTitle")))
        addShadow(barTitle, 6);
    if (IconButton* close = titleBar_->closeButton()) {
        close->setColors(QColor(255, 255, 255, 220), Qt::white);
        close->setHoverBackground(QColor(255, 255, 255, 56), Qt::white);
    }

    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("alarmPopupTitle"));
    name_->setTextFormat(Qt::PlainText); // a name is never markup
    name_->setAlignment(Qt::AlignCenter);
    name_->setWordWrap(true);
    name_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    addShadow(name_, 8);

    time_ = new QLabel(timeText_, this);
    time_->setObjectName(QStringLiteral("alarmPopupTime"));
    time_->setTextFormat(Qt::PlainText);
    time_->setAlignment(Qt::AlignCenter);
    QFont timeFont = Theme::sizedFont(40, QFont::Light);
    time_->setFont(timeFont);
    time_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    addShadow(time_, 10);

    later_ = new QPushButton(this);
    later_->setObjectName(QStringLiteral("alarmPopupLater"));
    later_->setCursor(Qt::PointingHandCursor);
    later_->setFocusPolicy(Qt::NoFocus);
    later_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(0, 0, 0, 40); border: 1px solid rgba(255, 255, 255, "
        "210);"
        " border-radius: 14px; padding: 0 18px; min-height: 28px; font-size: 13px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 50); }"
        "QPushButton:pressed { background: rgba(0, 0, 0, 70); }"
        "QPushButton:disabled { color: rgba(255, 255, 255, 150); border-color: rgba(255, 255, 255, 120); }"));
    addShadow(later_, 6);
    connect(later_, &QPushButton::clicked, this, &AlarmPopupView::laterMind);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 12);
    body->setSpacing(2);
    body->addStretch(1);
    body->addWidget(name_);
    body->addWidget(time_);
    body->addStretch(1);
    body->addWidget(later_, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar_);
    layout->addLayout(body, 1);

    retranslate();
    connect(&layer_.catalogue(), &MessageCatalogue::languageChanged, this, [this] { retranslate(); });

    // The first colour is there at once; from then on each one drifts into the next.
    targetColor_ = randomColorName();
    color_ = QColor(targetColor_);
    fade_->setInterval(fadeFrameMs);
    connect(fade_, &QTimer::timeout, this, &AlarmPopupView::fadeStep);
    scheduleColorChange();
    fitTitle();
}

AlarmPopupView::~AlarmPopupView() {
    clock_.cancel(colorTimer_);
}

QString AlarmPopupView::randomColorName() {
    static constexpr char hex[] = "0123456789abcdef";
    QString name(7, u'#');
    for (int i = 1; i < 7; ++i)
        name[i] = QLatin1Char(hex[QRandomGenerator::global()->bounded(16)]);
    return name;
}

void AlarmPopupView::readStartParams() {
    const StartParams& params = layer_.params();
    // The close button works whenever the window knows its popup id.
    popupId_ = params.hasPopupId ? params.popupId : QString();
    if (!(params.hasData && !params.data.isEmpty() && params.hasPopupId && !params.popupId.isEmpty()))
        return;

    QJsonObject record;
    QString error;
    if (!AlarmRecord::parseObject(params.data, &record, &error)) {
        qWarning().noquote() << "parse alarm data error:" << error;
        return;
    }
    record = AlarmRecord::decodeRow(record);
    const QJsonObject content = AlarmRecord::content(record);
    hasAlarm_ = true;
    title_ = AlarmRecord::name(record);
    const QJsonValue id = record.value(QLatin1String("id"));
    alarmId_ = (id.isString() || id.isDouble()) ? id : QJsonValue(QString());
    // The moment it rang, never updated: an hour later it still says when.
    timeText_ = AlarmRecord::timeOfDay(clock_.now());

    const QJsonValue ring = content.value(QLatin1String("ring"));
    const bool hasRing = ring.isDouble() || (ring.isString() && !ring.toString().trimmed().isEmpty());
    if (hasRing) {
        sounds_.init(); // normally done by the root view; it guards itself
        // The window first: the sound starts on the next turn of the event
        // loop, once the popup has been shown, however long the media
        // pipeline takes to come up.
        QMetaObject::invokeMethod(
            this, [this, ring] { sounds_.play(ring); }, Qt::QueuedConnection);
    }
}

void AlarmPopupView::scheduleColorChange() {
    colorTimer_ = clock_.schedule(
        colorIntervalMs, [this] { changeColor(); }, this);
}

void AlarmPopupView::changeColor() {
    targetColor_ = randomColorName();
    fadeFrom_ = color_;
    fadeClock_.start();
    fade_->start();
    scheduleColorChange();
}

void AlarmPopupView::fadeStep() {
    // A straight line from one colour to the next, over the fade's time.
    const double t = std::clamp(double(fadeClock_.elapsed()) / colorFadeMs, 0.0, 1.0);
    const QColor to(targetColor_);
    const auto mix = [t](int from, int into) { return int(std::lround(from + (into - from) * t)); };
    color_ = QColor(mix(fadeFrom_.red(), to.red()), mix(fadeFrom_.green(), to.green()),
                    mix(fadeFrom_.blue(), to.blue()));
    if (t >= 1.0)
        fade_->stop();
    update();
}

void AlarmPopupView::laterMind() {
    // One press is one delayed ring, however fast the second click comes.
    if (laterSent_)
        return;
    laterSent_ = true;
    later_->setEnabled(false);
    qInfo().noquote() << "[showAlarm] emit alarm-later-mind, popupId:" << popupId_
                      << "alarmId:" << AlarmRecord::scalarText(alarmId_);
    layer_.host().emitEvent(
        QStringLiteral("alarm-later-mind"),
        QJsonObject{{QStringLiteral("popup_id"), popupId_}, {QStringLiteral("alarm_id"), alarmId_}});
}

void AlarmPopupView::retranslate() {
    later_->setText(layer_.catalogue().t(laterKey));
}

void AlarmPopupView::fitTitle() {
    // The largest size at which the name fits in two lines; past that it is cut
    // with an ellipsis and shown whole in the tooltip. The label's own width
    // lags behind until the layout has run, the view's does not.
    const int available = std::max(40, width() - 24);
    QFont font = Theme::sizedFont(Theme::fontPixelSize, QFont::DemiBold);
    QString shown = title_;
    for (int px : {22, 20, 18, 16, 15}) {
        font.setPixelSize(px);
        const QFontMetrics fm(font);
        const QRect need =
            fm.boundingRect(QRect(0, 0, available, 10000), Qt::TextWordWrap | Qt::AlignCenter, title_);
        if (need.height() <= fm.lineSpacing() * 2)
            break;
        if (px == 15)
            shown = fm.elidedText(title_, Qt::ElideRight, available * 2 - fm.averageCharWidth() * 4);
    }
    name_->setFont(font);
    name_->setText(shown);
    name_->setToolTip(shown == title_ ? QString() : title_);
}

void AlarmPopupView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

void AlarmPopupView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    p.fillRect(rect(), QColor(0, 0, 0, scrimAlpha(color_)));
    // A faint light from the top gives the flat colour some depth.
    QLinearGradient sheen(0, 0, 0, height());
    sheen.setColorAt(0, QColor(255, 255, 255, 28));
    sheen.setColorAt(1, QColor(0, 0, 0, 24));
    p.fillRect(rect(), sheen);
}

} // namespace brimbell
