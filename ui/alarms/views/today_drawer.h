// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/coming_alarms.h"
#include "ui/kit/drawer.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

class QLabel;

namespace brimbell {

class AlarmListItem;
class AlarmScheduler;
class LocalAlarmCache;
class MissedAlarms;
class MissedAlarmsList;
class Requester;
class UiLayer;

// The "今日闹钟" drawer: what is still to ring today, as read-only list
// items, built afresh from the scheduler's delays and the local cache each
// time it opens and left as it is while open.
class TodayDrawer : public Drawer {
    Q_OBJECT
public:
    static constexpr double widthShare = 0.9;

    // host: the main window's top widget.
    TodayDrawer(QWidget* host, UiLayer& layer, Requester& requester, LocalAlarmCache& cache,
                AlarmScheduler& scheduler);
    ~TodayDrawer() override;

    // The course bell times of a day (filled by the course feature).
    void setCourseTimes(ComingAlarms::CourseTimes times) { courseTimes_ = std::move(times); }

    // The alarms that did not ring, listed under their own heading above the
    // coming ones until their popup is closed.
    void setMissedAlarms(MissedAlarms* missed);
    MissedAlarmsList* missedList() const { return missedList_; }
    QWidget* missedSection() const { return missedSection_; }

    // Builds the coming list and opens the drawer.
    void showDrawer();

    const QList<QJsonObject>& comingAlarms() const { return coming_; }
    QList<AlarmListItem*> items() const;
    // The two-line text shown when nothing is left today.
    QLabel* emptyLabel() const { return empty_; }

private:
    void rebuild();

    UiLayer& layer_;
    Requester& requester_;
    LocalAlarmCache& cache_;
    AlarmScheduler& scheduler_;
    ComingAlarms::CourseTimes courseTimes_;
    QList<QJsonObject> coming_;
    QList<QPointer<AlarmListItem>> items_;
    QLabel* empty_;
    void rebuildMissed();
    QPointer<MissedAlarms> missed_;
    QWidget* missedSection_ = nullptr;
    MissedAlarmsList* missedList_ = nullptr;
};

} // namespace brimbell
