// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace brimbell {

class Clock;
class EventBus;
class HostClient;
class LocalStorage;
class PomodoroPopupOpener;
class PomodoroRecordStore;

// The pomodoro timer of the main window's UI layer (`pomodoroMgr`): focus
// phases of 1500 s and breaks of 300 s counted in one-second ticks, the good
// and bad tomato counters and the two phase sounds, kept in local storage and
// in the account's record of category "102". The phase itself is kept
// nowhere: it lives as long as this object.
//
// It announces itself on the layer's bus (Event_pomodoroStateChanged,
// Event_pomodoroTick, Event_pomodoroCountGained) and opens a popup window
// at the end of each phase; the popup's "pomodoro-start-break" comes back as
// a host event.
class PomodoroMgr : public QObject {
    Q_OBJECT
public:
    static constexpr int sessionSeconds = 1500;
    static constexpr int breakSeconds = 300;
    static constexpr int tickMs = 1000;
    static inline const QString recordCategory = QStringLiteral("102");
    static inline const QString cacheSuffix = QStringLiteral("pomodoroData");
    static inline const QString idlePhase = QStringLiteral("idle");
    static inline const QString focusPhase = QStringLiteral("focus");
    static inline const QString breakPhase = QStringLiteral("break");

    PomodoroMgr(Clock& clock, LocalStorage& storage, EventBus& bus, HostClient& host,
                PomodoroRecordStore& records, PomodoroPopupOpener& popups, QObject* parent = nullptr);
    ~PomodoroMgr() override;

    // Once: the cached counters and sounds, then the popup's break request.
    void init();
    bool isInited() const { return inited_; }

    QString cfgKey() const;
    void restoreCache();
    void saveCache();
    // Loads the account's record from the service (adding it when missing).
    void refresh();

    // kind "break" sets the break sound, anything else the focus sound; a
    // value that names no sound (null, 0, text) is none.
    void setRing(const QString& kind, const QJsonValue& soundId);
    // kind "bad" clears the bad counter, anything else the good one.
    void clearCounts(const QString& kind);

    void ensureRecord();
    // The creation of the record; one at a time: while one is under way a
    // second call sends nothing and then runs after the first has finished.
    void addRecord(std::function<void()> then = {});
    static QString pickId(const QJsonObject& answer);
    void saveCounts();

    void start();
    void abort();
    void tick();
    void startBreak();

    // Snapshot: running, phase, remaining, goodCount, badCount, focusRing,
    // breakRing (null when none), sessionSeconds, breakSeconds.
    QJsonObject getState() const;

    // "25分钟", "5分钟", "90秒钟": whole minutes from 60 s on, else seconds.
    static QString durationLabel(int seconds);
    // A sound id as the timer keeps it: a whole number >= 1 (also from digit
    // text), else null.
    static QJsonValue normalizedRing(const QJsonValue& value);

    // The members, for the views and tests.
    QString alarmId() const { return alarmId_; }
    int goodCount() const { return goodCount_; }
    int badCount() const { return badCount_; }
    QJsonValue focusRing() const { return focusRing_; }
    QJsonValue breakRing() const { return breakRing_; }
    QString phase() const { return phase_; }
    bool running() const { return phase_ != idlePhase; }
    int remaining() const { return remaining_; }
    bool hasTimer() const { return timer_ != 0; }
    bool isAdding() const { return pendingAdd_ != nullptr; }

private:
    struct PendingAdd {
        QList<std::function<void()>> waiters;
    };

    void finishFocus();
    void finishBreak();
    void clearTimer();
    void startTimer();
    void scheduleTick();
    void showPopup(const QString& kind);
    void onStartBreakRequested(const QJsonValue& payload);
    QJsonObject recordContent() const;
    void emitState();

    Clock& clock_;
    LocalStorage& storage_;
    EventBus& bus_;
    HostClient& host_;
    QPointer<HostClient> hostAlive_;
    PomodoroRecordStore& records_;
    PomodoroPopupOpener& popups_;

    QString alarmId_;
    int goodCount_ = 0;
    int badCount_ = 0;
    QJsonValue focusRing_ = QJsonValue::Null;
    QJsonValue breakRing_ = QJsonValue::Null;
    QString phase_ = idlePhase;
    int remaining_ = sessionSeconds;
    int timer_ = 0;
    std::shared_ptr<PendingAdd> pendingAdd_;
    int listenId_ = 0;
    bool inited_ = false;
    // Answers that arrive after this object went must find nothing to touch.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brimbell
