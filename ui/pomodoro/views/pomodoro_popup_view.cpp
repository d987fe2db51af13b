// SPDX-License-Identifier: MIT
#include "ui/pomodoro/views/pomodoro_popup_view.h"

#include "ui/alarms/sound_catalogue.h"
#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/drag_area.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"
#include "ui/pomodoro/views/tomato_picture.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <ui/core/ui_layer.h>

namespace brimbell {

namespace {

const QColor background(0x22, 0x26, 0x31);

} // namespace

// Builds the popup in one pass: the start parameters choose the widgets, the layouts place them,
// the signals lead to stopAndNotify(), and the sound starts last. Widgets are created without a
// parent and pass to this view once their layouts are nested in the column.
PomodoroPopupView::PomodoroPopupView(UiLayer& layer, SoundCatalogue& sounds, QWidget* parent)
    : QWidget(parent), layer_(layer), sounds_(sounds) {
    setObjectName(QStringLiteral("showPomodoroView"));
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Must come before any widget is made, since kind_ decides which of them exist and ringId_
    // whether a sound plays.
    readStartParams();
    // Any kind other than "break" counts as focus, even an unknown word; retranslate() draws the
    // same line when it picks the title.
    const bool focus = kind_ != QLatin1String("break");

    strip_ = new DragArea;
    strip_->setObjectName(QStringLiteral("pomodoroPopupDrag"));
    strip_->setFixedHeight(dragStripHeight);
    auto* stripRow = new QHBoxLayout(strip_);
    stripRow->setContentsMargins(0, 0, 2, 0);
    stripRow->addStretch(1);
    close_ = new IconButton(QStringLiteral("close"));
    close_->setObjectName(QStringLiteral("pomodoroPopupClose"));
    // A 26 pixel button in the 28 pixel strip leaves one pixel above and below.
    close_->setButtonSize(26);
    close_->setIconSize(14);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setColors(QColor(255, 255, 255, 170), Qt::white);
    close_->setHoverBackground(QColor(255, 255, 255, 40), Qt::white);
    stripRow->addWidget(close_);

    picture_ = new TomatoIcon(focus ? TomatoKind::Good : TomatoKind::Rest, 48);
    picture_->setObjectName(QStringLiteral("pomodoroPopupPicture"));
    auto* pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(6);
    pictureRow->addStretch(1);
    pictureRow->addWidget(picture_);
    if (focus) {
        plusOne_ = new QLabel(QStringLiteral("+1"));
        plusOne_->setObjectName(QStringLiteral("pomodoroPopupPlusOne"));
        QFont bold = Theme::font();
        bold.setPixelSize(20);
        bold.setBold(true);
        plusOne_->setFont(bold);
        plusOne_->setStyleSheet(QStringLiteral("color: #ED5A6A; background: transparent;"));
        pictureRow->addWidget(plusOne_);
    }
    pictureRow->addStretch(1);

    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("pomodoroPopupTitle"));
    // The title includes a label from the start parameters; plain text keeps any markup in it from
    // being interpreted.
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = Theme::font();
    titleFont.setPixelSize(16);
    title_->setFont(titleFont);
    title_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 230); background: transparent;"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(strip_);
    // This stretch and the equal one below the title share the spare height, which centres the
    // picture and title between strip and footer.
    column->addStretch(1);
    column->addLayout(pictureRow);
    column->addSpacing(8);
    column->addWidget(title_);
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 0, 12, 12);
    footer->addStretch(1);
    if (focus) {
        break_ = new QPushButton;
        break_->setObjectName(QStringLiteral("pomodoroPopupBreak"));
        break_->setCursor(Qt::PointingHandCursor);
        // Without keyboard focus, a stray Space press cannot start the break through this button.
        break_->setFocusPolicy(Qt::NoFocus);
        break_->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: rgba(255, 255, 255, 28); border: 1px solid rgba(255, "
            "255, "
            "255, 90); border-radius: 13px; padding: 0 14px; min-height: 26px; font-size: 13px; }"
            "QPushButton:hover { background: rgba(237, 90, 106, 160); border-color: #ED5A6A; }"
            "QPushButton:pressed { background: rgba(237, 90, 106, 210); }"));
        footer->addWidget(break_);
        connect(break_, &QPushButton::clicked, this, [this] { onBreakClicked(); });
    } else {
        footer->addSpacing(26);
    }
    column->addLayout(footer);

    connect(close_, &IconButton::clicked, this, [this] { onCloseClicked(); });
    // Comes after the widgets are built because retranslate() uses close_ and title_ without a
    // null check.
    retranslateWith(layer_.catalogue(), this, [this] { retranslate(); });

    // A null ring means a silent popup.
    if (!ringId_.isNull()) {
        sounds_.init(); // normally done by the root view; it guards itself
        sounds_.play(ringId_);
    }
}

PomodoroPopupView::~PomodoroPopupView() {
    // Covers a popup that goes without being answered, whose repeating sound would otherwise
    // outlive it.
    sounds_.stopAll();
}

// The popup id is taken even when there is no phase data. Without data, or with data that is not a
// JSON object, the view stays a focus popup with empty labels and no sound.
void PomodoroPopupView::readStartParams() {
    const StartParams& params = layer_.params();
    popupId_ = params.hasPopupId ? params.popupId : QString();
    if (!params.hasData)
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(params.data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return; // the view keeps its defaults
    const QJsonObject phaseData = doc.object();
    const QJsonValue kind = phaseData.value(QLatin1String("kind"));
    // A missing, empty or non-string kind leaves the default "focus".
    if (kind.isString() && !kind.toString().isEmpty())
        kind_ = kind.toString();
    // Only strings are taken: a number such as 25 gives an empty label, not "25".
    focusLabel_ = phaseData.value(QLatin1String("focusLabel")).toString();
    breakLabel_ = phaseData.value(QLatin1String("breakLabel")).toString();
    const QJsonValue ring = phaseData.value(QLatin1String("ringId"));
    if (SoundCatalogue::looseId(ring))
        ringId_ = ring;
}

QString PomodoroPopupView::titleText() const {
    return title_->text();
}

void PomodoroPopupView::retranslate() {
    const MessageCatalogue& c = layer_.catalogue();
    // The icon button takes its tooltip for its accessible name.
    close_->setToolTip(c.t(QStringLiteral("关闭")));
    if (kind_ == QLatin1String("break"))
        title_->setText(c.t(QStringLiteral("休息了{time}！"), {{QStringLiteral("time"), breakLabel_}}));
    else
        title_->setText(c.t(QStringLiteral("专注了{time}！"), {{QStringLiteral("time"), focusLabel_}}));
    // The button exists only after a focus phase, so break_ is null in a break popup.
    if (break_)
        break_->setText(c.t(QStringLiteral("休息{time}"), {{QStringLiteral("time"), breakLabel_}}));
}

void PomodoroPopupView::onCloseClicked() {
    stopAndNotify(QStringLiteral("pomodoro-close-request"));
}

void PomodoroPopupView::onBreakClicked() {
    stopAndNotify(QStringLiteral("pomodoro-start-break"));
}

void PomodoroPopupView::stopAndNotify(const QString& event) {
    // Stands before the answered_ check, so even a repeated click silences the sounds.
    sounds_.stopAll();
    // One answer per popup: a second click while the window goes sends nothing.
    if (answered_)
        return;
    // Set before the event goes out, so a nested call cannot send a second one. Both buttons share
    // the flag: after a close, a click on the break button sends nothing.
    answered_ = true;
    layer_.host().emitEvent(event, QJsonObject{{QStringLiteral("popup_id"), popupId_}});
}

void PomodoroPopupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
    // Painted after the background, because this nearly transparent white only lightens what lies
    // beneath: red 34 becomes about 43.
    painter.fillRect(QRect(0, 0, width(), dragStripHeight), QColor(255, 255, 255, 10));
}

} // namespace brimbell
