// SPDX-License-Identifier: MIT
#include "ui/alarms/views/missed_popup_view.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/missed_alarms_list.h"
#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/start_params.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"

#include <QDebug>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <ui/core/ui_layer.h>

namespace brimbell {

// Builds the missed-alarms popup from the window's start parameters, with a title bar, a heading
// and a scrolling list over a painted gradient. The payload is read once, during construction, and
// handed to the list; absent or unreadable data leaves the list empty and the popup silent. When
// at least one line was read, a chime starts and a clock timer is set to stop it. The timer's id
// ties the constructor to the destructor, which cancels a timer still pending when the popup goes
// away.
MissedPopupView::MissedPopupView(UiLayer& layer, SoundCatalogue& sounds, QWidget* parent)
    : QWidget(parent), layer_(layer), clock_(layer.clock()), sounds_(sounds) {
    setObjectName(QStringLiteral("showMissedView"));
    // Tells Qt not to clear the background first, so paintEvent() has to cover the whole widget on
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);

    const StartParams& params = layer_.params();
    popupId_ = params.hasPopupId ? params.popupId : QString();

    titleBar_ = new TitleBar(layer_.catalogue(), layer_.host(), this);
    titleBar_->setIsMainTitle(false);
    titleBar_->setPopupId(popupId_);
    titleBar_->setStyleSheet(
        QStringLiteral("QLabel#brimbellTitle { color: rgba(255, 255, 255, 235); background: transparent; }"));
    if (IconButton* close = titleBar_->closeButton()) {
        close->setColors(QColor(255, 255, 255, 220), Qt::white);
        close->setHoverBackground(QColor(255, 255, 255, 56), Qt::white);
    }

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("missedHeading"));
    QFont headingFont = Theme::font();
    headingFont.setPixelSize(16);
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);
    heading_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    retranslateWith(layer_.catalogue(), heading_,
                    [this] { heading_->setText(layer_.catalogue().t(QStringLiteral("错过的闹钟"))); });

    // Created without a parent because setWidget() below hands its ownership to the scroll area.
    list_ = new MissedAlarmsList(layer_.catalogue(), clock_, Qt::white);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("missedScroll"));
    scroll->setWidget(list_);
    // The list follows the width of the viewport, so long names are elided instead of needing the
    // sideways scrolling that is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The nested selector reaches the list inside the viewport; both must be transparent for the
    // gradient to show through.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 110); border-radius: 3px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 2, 10, 10);
    body->setSpacing(6);
    body->addWidget(heading_);
    body->addWidget(scroll, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar_);
    layout->addLayout(body, 1);

    QList<MissedAlarmsList::Line> lines;
    qsizetype total = 0;
    bool capped = false;
    if (params.hasData && !params.data.isEmpty()) {
        QJsonObject payload;
        QString error;
        if (AlarmRecord::parseObject(params.data, &payload, &error)) {
            // A missing "items", or one that is not an array, reads as an empty array, so the loop
            // simply does not run.
            for (const QJsonValue& item : payload.value(QLatin1String("items")).toArray()) {
                const QJsonObject o = item.toObject();
                const QJsonValue at = o.value(QLatin1String("at"));
                // An entry without a numeric time can't be dated and is dropped, as is one that is
                // not an object, since it reads as an empty object. A missing name is kept as an
                // empty text.
                if (!at.isDouble())
                    continue;
                lines.append(
                    MissedAlarmsList::Line{o.value(QLatin1String("name")).toString(), qint64(at.toDouble())});
            }
            const QJsonValue count = payload.value(QLatin1String("total"));
            // Falls back to the number of lines read when the count is missing, not a number or
            // negative: -1 with 3 lines gives 3. A fraction is cut off, and a count below the
            // lines kept is raised later by setLines().
            total = count.isDouble() && count.toDouble() >= 0 ? qsizetype(count.toDouble()) : lines.size();
            capped = payload.value(QLatin1String("capped")).toBool();
        } else {
            qWarning().noquote() << "parse missed alarms data error:" << error;
        }
    }
    list_->setLines(lines, total, capped);

    // One short chime, then quiet: these alarms are past.
    if (!lines.isEmpty()) {
        // The test is on the lines read, not the total, so a payload that counts 4 alarms but has
        // no usable entry makes no sound.
        sounds_.init();
        sounds_.play(chimeRing);
        chimeTimer_ = clock_.schedule(
            chimeMs,
            [this] {
                // Marks the timer as spent, so the destructor won't cancel an id that has already
                // fired.
                chimeTimer_ = 0;
                sounds_.stop(chimeRing);
            },
            this);
    }
}

MissedPopupView::~MissedPopupView() {
    // Cancelling keeps the callback, which uses this view, from running after the view is gone.
    if (chimeTimer_)
        clock_.cancel(chimeTimer_);
}

// The gradient runs from the top left to the bottom right corner and is computed from the current
// size, so it spans the popup after a resize as well.
void MissedPopupView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient fill(0, 0, width(), height());
    fill.setColorAt(0, QColor(0x3a, 0x5b, 0x8c));
    fill.setColorAt(1, QColor(0x27, 0x3f, 0x66));
    p.fillRect(rect(), fill);
}

} // namespace brimbell
