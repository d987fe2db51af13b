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

#include <QDebug>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <ui/core/ui_layer.h>

namespace brimbell {

namespace {

const QString laterKey = QStringLiteral("稍后提醒");

// White text stays readable on light colours with a soft dark halo.
void addShadow(QWidget* w, int blur) {
    auto* shadow = new QGraphicsDropShadowEffect(w);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 120));
    w->setGraphicsEffect(shadow);
}

// How much to darken a background so white text keeps its contrast: nothing
// for dark colours, up to a third for the lightest.
int scrimAlpha(const QColor& c) {
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    return int(std::clamp((luminance - 0.4) * 1.4, 0.0, 0.36) * 255);
}

} // namespace

AlarmPopupView::AlarmPopupView(UiLayer& layer, SoundCatalogue& sounds, QWidget* parent)
    : QWidget(parent), layer_(layer), clock_(layer.clock()), sounds_(sounds),
      fade_(new QVariantAnimation(this)) {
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
    fade_->setDuration(colorFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        color_ = v.value<QColor>();
        update();
    });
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
    fade_->stop();
    fade_->setStartValue(color_);
    fade_->setEndValue(QColor(targetColor_));
    fade_->start();
    scheduleColorChange();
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
