// SPDX-License-Identifier: MIT
#include "ui/alarms/views/today_drawer.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/missed_alarms.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/alarms/views/missed_alarms_list.h"
#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brimbell {

// Shows the alarms still to come, with a box of missed ones above them once a source for those has
// been set. showDrawer takes a fresh snapshot into coming_, rebuilds both parts from it and the
// missed source, and only then opens the drawer. The coming alarms stay as they were at that
// moment, while the missed box also follows its source's changed signal. Both parts share the body
// layout, whose order is missed box, empty notice, alarm items, stretch.
TodayDrawer::TodayDrawer(QWidget* host, UiLayer& layer, Requester& requester, LocalAlarmCache& cache,
                         AlarmScheduler& scheduler)
    : Drawer(host, layer.catalogue()), layer_(layer), requester_(requester), cache_(cache),
      scheduler_(scheduler), empty_(new QLabel) {
    setObjectName(QStringLiteral("todayDrawer"));
    setTitleKey(QStringLiteral("今日闹钟"));
    setWidthRatio(widthShare);
    bodyLayout()->setSpacing(8);

    empty_->setObjectName(QStringLiteral("todayEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("QLabel#todayEmpty { color: %1; font-size: 14px; padding: 40px 0; }")
                              .arg(Theme::textSecondary.name()));
    // Stays hidden until rebuild knows whether there is anything to list.
    empty_->hide();
    bodyLayout()->addWidget(empty_);
    // The stretch stays last because items are inserted before it, which keeps a short list at the
    // top.
    bodyLayout()->addStretch(1);
    retranslateWith(layer_.catalogue(), empty_, [this] {
        MessageCatalogue& cat = layer_.catalogue();
        empty_->setText(cat.t(QStringLiteral("要么没闹~")) + QLatin1Char('\n') +
                        cat.t(QStringLiteral("要么闹完了~")));
    });
}

TodayDrawer::~TodayDrawer() = default;

// The snapshot must come before rebuild, which reads coming_, and both rebuilds come before
// opening so the drawer never appears with the previous content.
void TodayDrawer::showDrawer() {
    coming_ = ComingAlarms::build(layer_.clock().now(), scheduler_.getDelayMindAlarms(), cache_, courseTimes_,
                                  scheduler_.holidays());
    rebuild();
    rebuildMissed();
    openDrawer();
}

// The stored pointers can turn null when an item is destroyed elsewhere, so those are left out and
// the result may be shorter than items_.
QList<AlarmListItem*> TodayDrawer::items() const {
    QList<AlarmListItem*> out;
    for (const auto& item : items_) {
        if (item)
            out.append(item);
    }
    return out;
}

void TodayDrawer::rebuild() {
    // Deleted at once and not later, so the old items have left the layout before positions are
    // worked out below.
    for (const auto& item : std::as_const(items_))
        delete item.data();
    items_.clear();
    empty_->setVisible(coming_.isEmpty());
    // Looked up each time because the missed box shifts everything by one. With it the notice is
    // at 1 and the items go to 2, 3 and so on; without it the notice is at 0 and they start at 1.
    int position = bodyLayout()->indexOf(empty_) + 1;
    for (qsizetype i = 0; i < coming_.size(); ++i) {
        const QJsonObject& record = coming_[i];
        const QString category = AlarmRecord::scalarText(record.value(QLatin1String("category")));
        auto* item = new AlarmListItem(layer_, requester_, scheduler_, record, category, int(i), true);
        item->setFixedHeight(AlarmListItem::itemHeight);
        bodyLayout()->insertWidget(position++, item);
        items_.append(item);
    }
}

} // namespace brimbell

namespace brimbell {

// Can be called again with another source or with null. The box is built on the first call only
// and reused after that.
void TodayDrawer::setMissedAlarms(MissedAlarms* missed) {
    // Without this the old source would go on triggering rebuilds, and setting the same source
    // twice would double them.
    if (missed_)
        missed_->disconnect(this);
    missed_ = missed;
    if (!missedSection_) {
        missedSection_ = new QWidget;
        missedSection_->setObjectName(QStringLiteral("missedSection"));
        missedSection_->setAttribute(Qt::WA_StyledBackground);
        // The selector names the box itself, so its border and background are not passed on to the
        // labels inside.
        missedSection_->setStyleSheet(
            QStringLiteral(
                "QWidget#missedSection { background: %1; border: 1px solid %2; border-radius: %3px; }")
                .arg(Theme::backgroundSoft.name(), Theme::divider.name())
                .arg(Theme::panelRadius));
        auto* box = new QVBoxLayout(missedSection_);
        box->setContentsMargins(14, 10, 6, 10);
        box->setSpacing(6);
        auto* heading = new QLabel(missedSection_);
        heading->setObjectName(QStringLiteral("missedHeading"));
        heading->setStyleSheet(
            QStringLiteral("QLabel#missedHeading { color: %1; font-size: 14px; font-weight: 600; }")
                .arg(Theme::warning.name()));
        retranslateWith(layer_.catalogue(), heading, [this, heading] {
            heading->setText(layer_.catalogue().t(QStringLiteral("错过的闹钟")));
        });
        missedList_ = new MissedAlarmsList(layer_.catalogue(), layer_.clock(), Theme::text, missedSection_);
        box->addWidget(heading);
        box->addWidget(missedList_);
        // Index 0 puts the box above the notice and above items that may already be there.
        bodyLayout()->insertWidget(0, missedSection_);
    }
    if (missed_)
        connect(missed_, &MissedAlarms::changed, this, [this] { rebuildMissed(); });
    // Fills the box right away instead of waiting for the first change; with a null source this
    // hides it.
    rebuildMissed();
}

void TodayDrawer::rebuildMissed() {
    // showDrawer calls this even if no source was ever set, and then there is no box to fill.
    if (!missedSection_)
        return;
    QList<MissedAlarmsList::Line> lines;
    const QList<MissedRing> rings = missed_ ? missed_->current() : QList<MissedRing>();
    for (qsizetype i = 0; i < rings.size() && i < MissedAlarms::maxLines; ++i)
        lines.append(MissedAlarmsList::Line{rings.at(i).name, rings.at(i).at});
    // The list gets at most maxLines lines but the full number of rings: with three rings more
    // than maxLines, the lines stop at the limit while the count still includes those three.
    missedList_->setLines(lines, rings.size(), missed_ && missed_->currentCapped());
    missedSection_->setVisible(!rings.isEmpty());
}

} // namespace brimbell
