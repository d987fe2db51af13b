// SPDX-License-Identifier: MIT
#include "ui/core/popup_window_manager.h"

#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/start_params.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace brimbell {

namespace {

// Each popup gets an entry in entries_ before its window is requested, and the entry's index
// decides where the window stands. Showing goes through openPopup, which asks ops_ for a hidden
// window and places and shows it once its creation is reported. Closing, whether from the window
// system, a caller or a host event, ends in removeAndReposition, which drops the entry and slides
// the remaining windows to their new slots. Slides are timed steps on the clock, kept per label in
// moves_ so that a later slide, placement or removal can cancel them. Host events are handled only
// after initAlarmWindowManager has run.
const QString pomodoroKind = QStringLiteral("pomodoro");

// Half up, towards positive infinity, as the slide and the slot rule need.
int roundHalfUp(double v) {
    // Adding a half and flooring treats both signs alike: 2.5 gives 3 and -2.5 gives -2, where
    // std::round would give -3. Coordinates can be negative on a screen left of or above the
    // primary one.
    return int(std::floor(v + 0.5));
}

// QJsonDocument holds only an object or an array, hence the three cases. A scalar goes through a
// one-element array whose brackets are cut off again: 5 becomes [5] and then 5. An undefined value
// is written as null.
QString compactJson(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar has no document of its own: write it as the only member of a list.
    const QByteArray wrapped =
        QJsonDocument(QJsonArray{value.isUndefined() ? QJsonValue() : value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Payload fields of the popups' host events; anything but a text counts as absent.
QString payloadText(const QJsonValue& payload, QLatin1String key) {
    // toObject() on a payload that is not an object gives an empty one, so a malformed payload
    // ends as a missing key and not as an error.
    const QJsonValue v = payload.toObject().value(key);
    return v.isString() ? v.toString() : QString();
}

// An alarm id is a text, but a number is accepted as the same id.
QJsonValue payloadAlarmId(const QJsonValue& payload) {
    const QJsonValue v = payload.toObject().value(QLatin1String("alarm_id"));
    return (v.isString() || v.isDouble()) ? v : QJsonValue(QString());
}

// Used for the log line only; the event passes the id on with its own JSON type.
QString idText(const QJsonValue& id) {
    return id.isString() ? id.toString() : id.toVariant().toString();
}

} // namespace

// Registers nothing with the host yet; initAlarmWindowManager does that. The host is held twice,
// as a reference for calls and as a QPointer that turns null when the client is destroyed.
PopupWindowManager::PopupWindowManager(std::unique_ptr<WindowOps> ops, HostClient& host, EventBus& bus,
                                       Clock& clock, const QString& entryPage, QObject* parent)
    : QObject(parent), ops_(std::move(ops)), host_(host), hostAlive_(&host), bus_(bus), clock_(clock),
      entryPage_(entryPage) {}

// The host listeners and the pending slide steps capture this, so both are withdrawn here. The
// host may already be gone, but the clock has no such check and must outlive the manager while
// slides are pending.
PopupWindowManager::~PopupWindowManager() {
    if (hostAlive_) {
        for (int id : std::as_const(listenIds_))
            host_.unlisten(id);
    }
    for (auto it = moves_.cbegin(); it != moves_.cend(); ++it)
        for (int id : it.value())
            clock_.cancel(id);
}

void PopupWindowManager::initAlarmWindowManager() {
    if (inited_)
        return;
    inited_ = true;
    listenIds_ << host_.listen(QStringLiteral("alarm-later-mind"),
                               [this](const QJsonValue& payload) { onAlarmLaterMind(payload); });
    listenIds_ << host_.listen(QStringLiteral("alarm-close-request"),
                               [this](const QJsonValue& payload) { onAlarmCloseRequest(payload); });
    listenIds_ << host_.listen(QStringLiteral("pomodoro-close-request"),
                               [this](const QJsonValue& payload) { onPomodoroCloseRequest(payload); });
}

// The random tail keeps popups opened in the same millisecond apart. A negative time counts as 0.
// The id has only digits and lower-case letters, so it can stand unescaped in a label and in a
// query.
QString PopupWindowManager::makePopupId(qint64 nowMs) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id = QString::number(std::max<qint64>(nowMs, 0), 36);
    for (int i = 0; i < 8; ++i)
        id += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return id;
}

QUrl PopupWindowManager::startAddress(const QString& type, const QString& popupId,
                                      const QJsonValue& data) const {
    // Only the JSON is percent-encoded, since it may hold characters such as & or # that would end
    // the parameter early. The type and the id are inserted as they are and must be plain query
    // text.
    const QString address = entryPage_ + u"?type=" + type + u"&popup_id=" + popupId + u"&data=" +
                            percentEncodeComponent(compactJson(data));
    return QUrl::fromEncoded(address.toUtf8());
}

WindowDefinition PopupWindowManager::popupDefinition(const QString& label, const QUrl& startAddress) {
    WindowDefinition def;
    def.label = label;
    def.startAddress = startAddress;
    def.title = QStringLiteral("Brimbell");
    def.innerSize = QSize(popupWidth, popupHeight);
    def.minimumSize = QSize(popupWidth, popupHeight);
    def.resizable = false;
    def.decorations = false;
    def.alwaysOnTop = true;
    def.skipTaskbar = true;
    // Created hidden, so that openPopup can place the window before it is first seen.
    def.visible = false;
    return def;
}

QPoint PopupWindowManager::slotPosition(int slot, const QRect& availableLogical, qreal devicePixelRatio) {
    // A ratio that is zero, negative or not finite counts as 1, so the results below stay usable.
    const double r = (std::isfinite(devicePixelRatio) && devicePixelRatio > 0) ? devicePixelRatio : 1.0;
    const int x = std::max(0, roundHalfUp((availableLogical.width() - popupWidth - margin) * r));
    // Example: an area of 1920 x 1040 at ratio 1.5 puts slot 0 at x = 1610 * 1.5 = 2415 and y =
    // 850 * 1.5 = 1275, and slot 1 at y = 660 * 1.5 = 990. Slot 5 would come to 1040 - 1140 = -100
    // and is held at 0, so slots from there on share the top edge.
    const int y = std::max(0, roundHalfUp((availableLogical.height() - double(pitch) * (slot + 1.0)) * r));
    // The area need not start at the screen's corner (a task bar at the top or
    // left): measure from its own origin.
    return QPoint(roundHalfUp(availableLogical.x() * r) + x, roundHalfUp(availableLogical.y() * r) + y);
}

std::optional<QPoint> PopupWindowManager::slotTarget(int slot) const {
    const auto area = ops_->mainScreenArea();
    if (!area)
        return std::nullopt;
    return slotPosition(slot, area->available, area->devicePixelRatio);
}

int PopupWindowManager::indexOf(const QString& popupId) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_.at(i).popupId == popupId)
            return i;
    return -1;
}

// The stored label wins over the kind passed in, so a close request for an alarm also finds a
// "missed" popup by its id. The kind matters only for an id no longer in the list, whose window
// may still exist.
QString PopupWindowManager::labelFor(const QString& popupId, const QString& kind) const {
    const int i = indexOf(popupId);
    return i >= 0 ? entries_.at(i).label : kind + u'_' + popupId;
}

QString PopupWindowManager::showAlarmWindow(const QJsonObject& record) {
    PopupEntry entry;
    entry.popupId = makePopupId(clock_.nowMs());
    entry.label = u"alarm_" + entry.popupId;
    const QJsonValue id = record.value(QLatin1String("id"));
    entry.alarmId = (id.isString() || id.isDouble()) ? id : QJsonValue(QString());
    // In memory the content is an object; a record still in its wire form
    // carries it as JSON text.
    QJsonValue content = record.value(QLatin1String("content"));
    // Text that does not parse gives an empty object, which leaves the ring name empty. Only the
    // name is taken from the parsed content; the popup itself receives the record as it came.
    if (content.isString())
        content = QJsonDocument::fromJson(content.toString().toUtf8()).object();
    const QJsonValue name = content.toObject().value(QLatin1String("name"));
    entry.ringName = name.isString() ? name.toString() : QString();
    return openPopup(std::move(entry), QStringLiteral("showAlarm"), record);
}

QString PopupWindowManager::showPomodoroWindow(const QJsonValue& phaseData) {
    PopupEntry entry;
    entry.popupId = makePopupId(clock_.nowMs());
    entry.label = u"pomodoro_" + entry.popupId;
    entry.kind = pomodoroKind;
    return openPopup(std::move(entry), QStringLiteral("showPomodoro"), phaseData);
}

QString PopupWindowManager::showMissedWindow(const QJsonObject& data) {
    PopupEntry entry;
    entry.popupId = makePopupId(clock_.nowMs());
    entry.kind = QStringLiteral("missed");
    entry.label = entry.kind + u'_' + entry.popupId;
    return openPopup(std::move(entry), QStringLiteral("showMissed"), data);
}

QString PopupWindowManager::openPopup(PopupEntry entry, const QString& type, const QJsonValue& data) {
    // The id and the kind are read before the entry is moved into the list.
    const QString popupId = entry.popupId;
    const bool pomodoro = entry.kind == pomodoroKind;
    // Appending before the window exists reserves the slot, so a popup opened before this one's
    // creation is reported gets the next place up.
    entries_.append(std::move(entry));
    const std::optional<QPoint> target = slotTarget(int(entries_.size()) - 1);
    const WindowDefinition def =
        popupDefinition(entries_.constLast().label, startAddress(type, popupId, data));
    const char* errorLine =
        pomodoro ? "[windowMgr] pomodoro setPosition/show error:" : "[windowMgr] setPosition/show error:";

    // Creation and close are reported later, when the manager may be gone; the QPointer is null
    // then and the callbacks do nothing.
    QPointer<PopupWindowManager> self(this);
    const QString label = def.label;
    const auto onCreated = [self, popupId, label, target, errorLine](bool created) {
        if (!self)
            return;
        if (!created) {
            qWarning().noquote() << errorLine << "the window was not created";
            return;
        }
        // A popup that went away meanwhile has moved this one's slot, and a
        // restack may have started sliding the still hidden window from
        // wherever it was made: it appears straight at its place instead.
        self->cancelMoves(label);
        // The position worked out at opening is only the fallback, for when the entry has left the
        // list or no screen is found now.
        std::optional<QPoint> position = target;
        const int slot = self->indexOf(popupId);
        if (slot >= 0) {
            if (const auto now = self->slotTarget(slot))
                position = now;
        }
        QString error;
        if (!position)
            qWarning().noquote() << errorLine << "no screen to place the popup on";
        else if (!self->ops_->setOuterPosition(label, *position, &error))
            qWarning().noquote() << errorLine << error;
        // Shown even when it could not be placed: a misplaced alarm beats a silent one.
        error.clear();
        if (!self->ops_->show(label, &error))
            qWarning().noquote() << errorLine << error;
    };
    // Runs before the window goes, so the entry is dropped here while the window itself is left to
    // close. Should the same id be removed again later, that second removal only logs.
    const auto onCloseRequested = [self, popupId, pomodoro] {
        if (!self)
            return;
        if (!pomodoro)
            qInfo().noquote() << "[windowMgr] onCloseRequested popupId:" << popupId;
        self->removeAndReposition(popupId);
    };
    ops_->createWindow(def, onCreated, onCloseRequested);
    return popupId;
}

void PopupWindowManager::destroyPopupWindow(const QString& popupId, const QString& kind) {
    // An empty kind means an alarm, matching the empty kind stored in alarm entries.
    const QString label = labelFor(popupId, kind.isEmpty() ? QStringLiteral("alarm") : kind);
    if (ops_->exists(label))
        ops_->destroyWindow(label);
    // Runs even when no window was found, so a leftover entry does not keep its slot.
    removeAndReposition(popupId);
}

// Every later entry moves down one index: with A, B and C in slots 0, 1 and 2, removing A sends B
// to slot 0 and C to slot 1. An unknown id changes nothing and emits no signal, so popupRemoved
// comes once per entry.
void PopupWindowManager::removeAndReposition(const QString& popupId) {
    const int i = indexOf(popupId);
    if (i < 0) {
        QJsonArray ids;
        for (const PopupEntry& e : std::as_const(entries_))
            ids.append(e.popupId);
        qInfo().noquote() << "[windowMgr] removeAndReposition: popupId not found:" << popupId
                          << "current windows:" << compactJson(ids);
        return;
    }
    cancelMoves(entries_.at(i).label);
    entries_.removeAt(i);
    repositionAll();
    // Emitted last, so receivers see the list without the entry and the slides already under way.
    Q_EMIT popupRemoved(popupId);
}

void PopupWindowManager::repositionAll() {
    const auto area = ops_->mainScreenArea();
    for (int i = 0; i < entries_.size(); ++i) {
        const QString label = entries_.at(i).label;
        // A skipped window still counts as a slot, because the index comes from the list. One that
        // is not made yet gets its place from openPopup when its creation is reported.
        if (!ops_->exists(label)) {
            qInfo().noquote() << "[windowMgr] repositionAll: getByLabel returned null, label:" << label;
            continue;
        }
        if (!area) {
            qWarning().noquote() << "[windowMgr] repositionAll: error for label:" << label
                                 << "no screen to place the popup on";
            continue;
        }
        smoothSetPosition(label, slotPosition(i, area->available, area->devicePixelRatio));
    }
}

// The list is kept until the last step runs, so the ids cancelled here can include steps that have
// already run.
void PopupWindowManager::cancelMoves(const QString& label) {
    const QList<int> ids = moves_.take(label);
    for (int id : ids)
        clock_.cancel(id);
}

void PopupWindowManager::smoothSetPosition(const QString& label, const QPoint& target) {
    QString error;
    // Without a known starting point there is nothing to slide from, so the window jumps to the
    // target.
    const std::optional<QPoint> start = ops_->outerPosition(label, &error);
    if (!start) {
        qWarning().noquote() << "[windowMgr] smoothSetPosition fallback to instant:" << error;
        QString ignored;
        ops_->setOuterPosition(label, target, &ignored);
        return;
    }
    // A newer slide replaces an older one that is still running.
    cancelMoves(label);
    // Checked after the cancelling on purpose: a window that has just begun to slide from y 660 to
    // 850 and is now wanted at 660 already stands right, but the old steps would still carry it
    // away.
    if (*start == target)
        return;

    QList<int>& ids = moves_[label];
    for (int d = 0; d <= moveSteps; ++d) {
        const double t = double(d) / moveSteps;
        // Cubic ease-out, fast at first and slow at the end. Halfway in time e is 1 - 0.125 =
        // 0.875, so a slide from y 660 to 850 is at 826.25, rounded to 826. At the last step e is
        // exactly 1, which lands on the target.
        const double e = 1.0 - std::pow(1.0 - t, 3);
        const QPoint p(roundHalfUp(start->x() + (target.x() - start->x()) * e),
                       roundHalfUp(start->y() + (target.y() - start->y()) * e));
        const bool last = d == moveSteps;
        // The nine steps fall at 0, 50, 100 and so on up to 400 ms.
        ids << clock_.schedule(
            qint64(d) * moveDurationMs / moveSteps,
            [this, p, label, last] {
                if (last)
                    moves_.remove(label);
                // A window gone meanwhile is simply not found.
                QString ignored;
                ops_->setOuterPosition(label, p, &ignored);
            },
            this);
    }
}

// The ring name and the label are read before the entry is removed, as both come from it. The
// delay event goes out even for an unknown popup, then with an empty ring name.
void PopupWindowManager::onAlarmLaterMind(const QJsonValue& payload) {
    const QString popupId = payloadText(payload, QLatin1String("popup_id"));
    const QJsonValue alarmId = payloadAlarmId(payload);
    qInfo().noquote() << "[windowMgr] received alarm-later-mind, popupId:" << popupId
                      << "alarmId:" << idText(alarmId);
    const int i = indexOf(popupId);
    const QString ringName = i >= 0 ? entries_.at(i).ringName : QString();
    const QString label = labelFor(popupId, QStringLiteral("alarm"));
    if (ops_->exists(label)) {
        qInfo().noquote() << "[windowMgr] destroying window for popupId:" << popupId;
        ops_->destroyWindow(label);
    }
    removeAndReposition(popupId);
    // Sent after the popup has left the list, so receivers of the event find the stack already
    // updated.
    bus_.emit(Event_alarmStartDelay,
              QJsonObject{{QStringLiteral("alarmId"), alarmId}, {QStringLiteral("ringName"), ringName}});
}

void PopupWindowManager::onAlarmCloseRequest(const QJsonValue& payload) {
    const QString popupId = payloadText(payload, QLatin1String("popup_id"));
    qInfo().noquote() << "[windowMgr] received alarm-close-request, popupId:" << popupId;
    const QString label = labelFor(popupId, QStringLiteral("alarm"));
    if (ops_->exists(label)) {
        qInfo().noquote() << "[windowMgr] calling win.destroy() for label:" << label;
        ops_->destroyWindow(label);
        qInfo().noquote() << "[windowMgr] destroy() resolved for popupId:" << popupId;
    } else {
        qInfo().noquote() << "[windowMgr] getByLabel returned null, label:" << label << "popupId:" << popupId;
    }
    // Runs in both cases: a window that is already gone may still have an entry holding a slot.
    removeAndReposition(popupId);
}

void PopupWindowManager::onPomodoroCloseRequest(const QJsonValue& payload) {
    const QString popupId = payloadText(payload, QLatin1String("popup_id"));
    qInfo().noquote() << "[windowMgr] received pomodoro-close-request, popupId:" << popupId;
    destroyPopupWindow(popupId, pomodoroKind);
}

} // namespace brimbell
