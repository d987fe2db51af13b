// SPDX-License-Identifier: MIT
#include "ui/pomodoro/pomodoro_mgr.h"

#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/pomodoro/pomodoro_popup_opener.h"
#include "ui/pomodoro/pomodoro_record_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

namespace brimbell {

namespace {

// Runs the focus and break countdowns, counts completed and aborted focus phases, and keeps counts
// and rings in a local cache and a stored record. init() restores the cache and listens for break
// requests; refresh() takes over the record's values. start() or a break request begins a phase,
// scheduleTick() drives tick(), and finishFocus(), finishBreak() or abort() ends it. Changed
// counts and rings go through saveCounts(). Late answers check a shared alive_ flag before they
// touch the manager.
const QString startBreakEvent = QStringLiteral("pomodoro-start-break");

// A counter as stored: a number, whole and never below zero; anything else is 0.
int countOf(const QJsonValue& v) {
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d <= 0)
        return 0;
    // The cap comes before the cast because converting a double beyond the int range is undefined:
    // 3e9 becomes 2147483647, and 2.7 becomes 2.
    return int(std::min(std::floor(d), 2147483647.0));
}

// Ids may arrive as text or as numbers. The 'f' format writes 12345678 in plain digits, where the
// default would give an exponent. An empty result means no id.
QString idText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', 0);
    return {};
}

// Text that does not parse, or is not an object, gives an empty object, from which the callers'
// counters read 0 and the rings null.
QJsonObject decodeObject(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

PomodoroMgr::PomodoroMgr(Clock& clock, LocalStorage& storage, EventBus& bus, HostClient& host,
                         PomodoroRecordStore& records, PomodoroPopupOpener& popups, QObject* parent)
    : QObject(parent), clock_(clock), storage_(storage), bus_(bus), host_(host), hostAlive_(&host),
      records_(records), popups_(popups) {}

// Pending answers hold their own copy of the flag pointer, so clearing it first makes them return
// without using the destroyed manager.
PomodoroMgr::~PomodoroMgr() {
    *alive_ = false;
    clearTimer();
    if (listenId_ && hostAlive_)
        host_.unlisten(listenId_);
}

void PomodoroMgr::init() {
    // A second call would register another listener and leave the first id lost.
    if (inited_)
        return;
    inited_ = true;
    restoreCache();
    listenId_ = host_.listen(startBreakEvent, [this, alive = alive_](const QJsonValue& payload) {
        if (*alive)
            onStartBreakRequested(payload);
    });
}

// The key is built anew on each call, so it follows the account stored at that moment: "ann" gives
// "ann_" plus the suffix.
QString PomodoroMgr::cfgKey() const {
    // An empty stored account is nobody signed in, as for the alarm cache.
    const QString account = storage_.value(QStringLiteral("loginAccount"));
    return (account.isEmpty() ? QStringLiteral("null") : account) + u'_' + cacheSuffix;
}

// With no entry, or one that does not decode, the fields keep their present values. No state event
// is sent from here.
void PomodoroMgr::restoreCache() {
    const std::optional<QString> text = storage_.get(cfgKey());
    if (!text)
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "[pomodoroMgr] cached state does not decode, ignored:" << error.errorString();
        return;
    }
    const QJsonObject cached = doc.object();
    alarmId_ = idText(cached.value(QLatin1String("alarmId")));
    goodCount_ = countOf(cached.value(QLatin1String("goodCount")));
    badCount_ = countOf(cached.value(QLatin1String("badCount")));
    focusRing_ = normalizedRing(cached.value(QLatin1String("focusRing")));
    breakRing_ = normalizedRing(cached.value(QLatin1String("breakRing")));
}

// The record id is cached with the counts, so after a restart updates still go to the same record.
void PomodoroMgr::saveCache() {
    const QJsonObject cached{{QStringLiteral("alarmId"), alarmId_},
                             {QStringLiteral("goodCount"), goodCount_},
                             {QStringLiteral("badCount"), badCount_},
                             {QStringLiteral("focusRing"), focusRing_},
                             {QStringLiteral("breakRing"), breakRing_}};
    storage_.set(cfgKey(), QString::fromUtf8(QJsonDocument(cached).toJson(QJsonDocument::Compact)));
}

void PomodoroMgr::refresh() {
    records_.query(
        [this, alive = alive_](const QJsonObject& answer) {
            if (!*alive)
                return;
            const QJsonValue rows =
                answer.value(QLatin1String("data")).toObject().value(QLatin1String("rows"));
            // Without a rows array the answer tells nothing about the record, so the cached values
            // stay and a record is added just when no id is known.
            if (!rows.isArray()) {
                ensureRecord();
                return;
            }
            const QJsonArray list = rows.toArray();
            // An empty list means the record does not exist. The id has to be cleared first, or
            // ensureRecord() would take the old one as valid and add nothing.
            if (list.isEmpty()) {
                alarmId_.clear();
                goodCount_ = badCount_ = 0;
                focusRing_ = breakRing_ = QJsonValue::Null;
                saveCache();
                ensureRecord();
                return;
            }
            const QJsonObject row = list.first().toObject();
            // The content may be JSON text or an object already; both end up as an object.
            const QJsonValue rawContent = row.value(QLatin1String("content"));
            const QJsonObject content =
                rawContent.isString() ? decodeObject(rawContent.toString()) : rawContent.toObject();
            alarmId_ = idText(row.value(QLatin1String("id")));
            goodCount_ = countOf(content.value(QLatin1String("goodCount")));
            badCount_ = countOf(content.value(QLatin1String("badCount")));
            focusRing_ = normalizedRing(content.value(QLatin1String("focusRing")));
            breakRing_ = normalizedRing(content.value(QLatin1String("breakRing")));
            saveCache();
            emitState();
        },
        [this, alive = alive_] {
            // The cached values stay in use.
            if (*alive)
                emitState();
        });
}

// Any kind other than breakPhase sets the focus ring, and an unusable id is stored as null.
void PomodoroMgr::setRing(const QString& kind, const QJsonValue& soundId) {
    if (kind == breakPhase)
        breakRing_ = normalizedRing(soundId);
    else
        focusRing_ = normalizedRing(soundId);
    saveCounts();
}

// Any kind other than "bad" clears the good count.
void PomodoroMgr::clearCounts(const QString& kind) {
    if (kind == QLatin1String("bad"))
        badCount_ = 0;
    else
        goodCount_ = 0;
    saveCounts();
}

// Sends the state event at once when an id is known, otherwise after the add has ended, whether it
// succeeded or not.
void PomodoroMgr::ensureRecord() {
    if (!alarmId_.isEmpty()) {
        emitState();
        return;
    }
    addRecord([this, alive = alive_] {
        if (*alive)
            emitState();
    });
}

void PomodoroMgr::addRecord(std::function<void()> then) {
    // One add runs at a time and later callers join its waiters; otherwise two quick changes
    // before the first answer would create two records.
    if (pendingAdd_) {
        if (then)
            pendingAdd_->waiters.append(std::move(then));
        return;
    }
    auto pending = std::make_shared<PendingAdd>();
    if (then)
        pending->waiters.append(std::move(then));
    pendingAdd_ = pending;
    auto finished = [this, alive = alive_, pending] {
        if (!*alive)
            return;
        // Reset before the waiters run, so a waiter that needs another add starts a new one
        // instead of joining this finished one.
        if (pendingAdd_ == pending)
            pendingAdd_.reset();
        for (const auto& waiter : pending->waiters)
            waiter();
    };
    records_.add(
        recordContent(),
        [this, alive = alive_, finished](const QJsonObject& answer) {
            if (!*alive)
                return;
            const QString id = pickId(answer);
            // A missing retcode reads as -1 and counts as a failure. The id is stored before
            // finished(), so the waiters already see it.
            if (answer.value(QLatin1String("retcode")).toInt(-1) == 0 && !id.isEmpty()) {
                alarmId_ = id;
                saveCache();
            }
            finished();
        },
        [finished] { finished(); });
}

// Tries data.id, then the id of the first row, then data itself as text: {"data":{"id":42}} and
// {"data":"42"} both give "42". An empty id falls through to the next form.
QString PomodoroMgr::pickId(const QJsonObject& answer) {
    const QJsonValue data = answer.value(QLatin1String("data"));
    const QJsonObject object = data.toObject();
    if (object.contains(QLatin1String("id"))) {
        const QString id = idText(object.value(QLatin1String("id")));
        if (!id.isEmpty())
            return id;
    }
    const QJsonArray rows = object.value(QLatin1String("rows")).toArray();
    if (!rows.isEmpty()) {
        const QString id = idText(rows.first().toObject().value(QLatin1String("id")));
        if (!id.isEmpty())
            return id;
    }
    if (data.isString())
        return data.toString();
    return {};
}

// Cache and listeners are updated without waiting for the record. With no id yet, the new record
// carries the counts itself.
void PomodoroMgr::saveCounts() {
    saveCache();
    emitState();
    if (!alarmId_.isEmpty())
        records_.update(alarmId_, recordContent(), {}, {}); // a failure leaves the cache ahead
    else
        addRecord();
}

void PomodoroMgr::start() {
    if (running())
        return;
    phase_ = focusPhase;
    remaining_ = sessionSeconds;
    startTimer();
    emitState();
}

void PomodoroMgr::tick() {
    remaining_ -= 1;
    // The last second sends no tick event: from 2 the count goes to 1 and is reported, then
    // reaches 0, and the finish method sends the state instead.
    if (remaining_ <= 0) {
        remaining_ = 0;
        if (phase_ == focusPhase)
            finishFocus();
        else
            finishBreak();
        return;
    }
    bus_.emit(Event_pomodoroTick, QJsonObject{{QStringLiteral("remaining"), remaining_},
                                              {QStringLiteral("running"), running()},
                                              {QStringLiteral("phase"), phase_}});
}

// Phase and count are settled before the events go out, and the popup comes last so its data holds
// the new count. The break does not start here; it waits for a request.
void PomodoroMgr::finishFocus() {
    clearTimer();
    phase_ = idlePhase;
    remaining_ = sessionSeconds;
    goodCount_ += 1;
    bus_.emit(Event_pomodoroCountGained, QJsonObject{{QStringLiteral("kind"), QStringLiteral("good")}});
    saveCounts();
    showPopup(focusPhase);
}

// Does not check for a running phase itself; onStartBreakRequested() does that first.
void PomodoroMgr::startBreak() {
    phase_ = breakPhase;
    remaining_ = breakSeconds;
    startTimer();
    emitState();
}

// A completed break changes no count, so nothing is saved.
void PomodoroMgr::finishBreak() {
    clearTimer();
    phase_ = idlePhase;
    remaining_ = sessionSeconds;
    showPopup(breakPhase);
    emitState();
}

void PomodoroMgr::abort() {
    if (!running())
        return;
    // Read before phase_ is reset. An aborted focus counts as bad, while an aborted break just
    // sends the new state.
    const bool wasFocus = phase_ == focusPhase;
    clearTimer();
    phase_ = idlePhase;
    remaining_ = sessionSeconds;
    if (wasFocus) {
        badCount_ += 1;
        bus_.emit(Event_pomodoroCountGained, QJsonObject{{QStringLiteral("kind"), QStringLiteral("bad")}});
        saveCounts();
    } else {
        emitState();
    }
}

// Zero stands for no pending timer, so calling this twice cancels once.
void PomodoroMgr::clearTimer() {
    if (timer_) {
        clock_.cancel(timer_);
        timer_ = 0;
    }
}

// Dropping a pending tick first keeps two tick chains from counting down together.
void PomodoroMgr::startTimer() {
    clearTimer();
    scheduleTick();
}

void PomodoroMgr::scheduleTick() {
    // One tick a second, each scheduled when the last has run: the phase
    // counts ticks, so a late tick makes it longer rather than skipping.
    timer_ = clock_.schedule(
        tickMs,
        [this] {
            // This timer has fired, so its id is cleared before tick(); a non-zero value
            // afterwards can then be told apart as a newly started timer.
            timer_ = 0;
            tick();
            // tick() may have ended the phase, or started one with its own timer.
            if (running() && timer_ == 0)
                scheduleTick();
        },
        this);
}

void PomodoroMgr::showPopup(const QString& kind) {
    const QString k = kind.isEmpty() ? focusPhase : kind;
    QJsonObject data{{QStringLiteral("kind"), k},
                     {QStringLiteral("focusLabel"), durationLabel(sessionSeconds)},
                     {QStringLiteral("breakLabel"), durationLabel(breakSeconds)},
                     {QStringLiteral("goodCount"), goodCount_},
                     {QStringLiteral("badCount"), badCount_}};
    const QJsonValue ring = k == breakPhase ? breakRing_ : focusRing_;
    // ringId is left out when no ring is chosen, rather than sent as null.
    if (!ring.isNull() && !ring.isUndefined())
        data.insert(QStringLiteral("ringId"), ring);
    // A failed popup is logged and nothing is rolled back; the phase has already ended.
    const PomodoroPopupOpener::Result result = popups_.showPomodoroWindow(data);
    if (!result.ok())
        qWarning().noquote() << "[pomodoroMgr] show popup failed:" << result.error;
}

void PomodoroMgr::onStartBreakRequested(const QJsonValue& payload) {
    const QString popupId = payload.toObject().value(QLatin1String("popup_id")).toString();
    popups_.destroyPopupWindow(popupId);
    // An old focus popup asking while a new phase runs only goes away.
    if (!running())
        startBreak();
}

// refresh() reads the counts and rings back under these names, so a renamed key must change there
// too.
QJsonObject PomodoroMgr::recordContent() const {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("pomodoro")},
                       {QStringLiteral("goodCount"), goodCount_},
                       {QStringLiteral("badCount"), badCount_},
                       {QStringLiteral("focusRing"), focusRing_},
                       {QStringLiteral("breakRing"), breakRing_}};
}

// After a phase has ended, remaining holds the full sessionSeconds, not 0.
QJsonObject PomodoroMgr::getState() const {
    return QJsonObject{
        {QStringLiteral("running"), running()},        {QStringLiteral("phase"), phase_},
        {QStringLiteral("remaining"), remaining_},     {QStringLiteral("goodCount"), goodCount_},
        {QStringLiteral("badCount"), badCount_},       {QStringLiteral("focusRing"), focusRing_},
        {QStringLiteral("breakRing"), breakRing_},     {QStringLiteral("sessionSeconds"), sessionSeconds},
        {QStringLiteral("breakSeconds"), breakSeconds}};
}

void PomodoroMgr::emitState() {
    bus_.emit(Event_pomodoroStateChanged, getState());
}

// Whole minutes are shown as minutes: 1500 gives "25分钟", while 90 gives "90秒钟".
QString PomodoroMgr::durationLabel(int seconds) {
    if (seconds >= 60 && seconds % 60 == 0)
        return QString::number(seconds / 60) + QStringLiteral("分钟");
    return QString::number(seconds) + QStringLiteral("秒钟");
}

QJsonValue PomodoroMgr::normalizedRing(const QJsonValue& value) {
    double d = 0;
    if (value.isDouble()) {
        d = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const QString text = value.toString().trimmed();
        const int n = text.toInt(&ok);
        if (!ok)
            return QJsonValue::Null;
        d = n;
    } else {
        return QJsonValue::Null;
    }
    // The range is checked before the cast to int, so the conversion cannot overflow.
    if (!std::isfinite(d) || d < 1 || d != std::floor(d) || d > 1e6)
        return QJsonValue::Null;
    return QJsonValue(int(d));
}

} // namespace brimbell
