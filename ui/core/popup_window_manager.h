// SPDX-License-Identifier: MIT
#pragma once

#include "host/window_definition.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace brimbell {

class Clock;
class EventBus;
class HostClient;

// One open popup window, in the order the popups were opened; its index in
// the list is its slot (0 is the bottom-most place of the stack).
struct PopupEntry {
    QString popupId;
    QString label;
    QJsonValue alarmId = QString(); // the alarm record's id; empty text for a pomodoro popup
    QString ringName;               // the alarm content's name; empty for a pomodoro popup
    QString kind;                   // "pomodoro" or "missed" for those popups, empty for an alarm popup
};

// Opens the popup windows of the main window's UI layer (alarms and pomodoro
// phases), stacks them upwards from the bottom-right corner of the main
// window's screen, slides the others down when one goes away, and turns the
// popups' host events into window destruction and delayed rings.
class PopupWindowManager : public QObject {
    Q_OBJECT
public:
    // The window operations the manager needs, with windows named by their
    // label. The composition root hands in the ones over the real window
    // shell; a test may hand in its own.
    class WindowOps {
    public:
        virtual ~WindowOps() = default;
        // Makes the window. Its creation is reported exactly once, in a later
        // event-loop turn: onCreated(false) when the window could not be made
        // (its label is taken, say) or was gone before the report.
        // onCloseRequested runs when the window is asked to close (by the
        // window system or a close command), before it goes.
        virtual void createWindow(const WindowDefinition& def, std::function<void(bool created)> onCreated,
                                  std::function<void()> onCloseRequested) = 0;
        virtual bool exists(const QString& label) const = 0;
        virtual void destroyWindow(const QString& label) = 0;
        // Outer positions in physical pixels; an error text when it fails.
        virtual std::optional<QPoint> outerPosition(const QString& label, QString* error) const = 0;
        virtual bool setOuterPosition(const QString& label, const QPoint& physical, QString* error) = 0;
        virtual bool show(const QString& label, QString* error) = 0;
        // The available area (without task bars) of the screen showing the
        // main window, in logical pixels, and the main window's device pixel
        // ratio. Empty when there is no screen at all.
        struct ScreenArea {
            QRect available;
            qreal devicePixelRatio = 1.0;
        };
        virtual std::optional<ScreenArea> mainScreenArea() const = 0;
    };

    static constexpr int popupWidth = 300;
    static constexpr int popupHeight = 180;
    static constexpr int margin = 10;
    static constexpr int pitch = popupHeight + margin;
    static constexpr int moveDurationMs = 400;
    static constexpr int moveSteps = 8;

    // entryPage: the UI layer's entry page; the popup's start parameters go
    // into its query.
    PopupWindowManager(std::unique_ptr<WindowOps> ops, HostClient& host, EventBus& bus, Clock& clock,
                       const QString& entryPage = QStringLiteral("index.html"), QObject* parent = nullptr);
    ~PopupWindowManager() override;

    // Registers the three host-event listeners; a second call does nothing.
    void initAlarmWindowManager();
    bool isInited() const { return inited_; }

    // Open a popup for an alarm record (content as an object) or for pomodoro
    // phase data; the popup id is answered at once, before the window exists.
    QString showAlarmWindow(const QJsonObject& record);
    QString showPomodoroWindow(const QJsonValue& phaseData);
    // The list of alarms that did not ring, in the same stack and frame.
    QString showMissedWindow(const QJsonObject& data);
    void destroyPopupWindow(const QString& popupId, const QString& kind = QStringLiteral("alarm"));

    void removeAndReposition(const QString& popupId);
    void repositionAll();
    void smoothSetPosition(const QString& label, const QPoint& target);

    const QList<PopupEntry>& entries() const { return entries_; }
    int indexOf(const QString& popupId) const;

    // Where slot `slot` goes, in physical pixels: 10 logical pixels from the
    // right edge of the available area and 190 per slot up from its bottom,
    // never above or left of the area. Rounding is half up.
    static QPoint slotPosition(int slot, const QRect& availableLogical, qreal devicePixelRatio);
    // The target of a slot on the main window's screen now; nullopt without a screen.
    std::optional<QPoint> slotTarget(int slot) const;

    // Popup ids: the time in ms in base 36 and 8 random characters of 0-9a-z.
    static QString makePopupId(qint64 nowMs);
    // The start address of a popup window.
    QUrl startAddress(const QString& type, const QString& popupId, const QJsonValue& data) const;
    static WindowDefinition popupDefinition(const QString& label, const QUrl& startAddress);

Q_SIGNALS:
    // An entry left the list, whichever way its window ended.
    void popupRemoved(const QString& popupId);

private:
    QString openPopup(PopupEntry entry, const QString& type, const QJsonValue& data);
    QString labelFor(const QString& popupId, const QString& kind) const;
    void onAlarmLaterMind(const QJsonValue& payload);
    void onAlarmCloseRequest(const QJsonValue& payload);
    void onPomodoroCloseRequest(const QJsonValue& payload);
    void cancelMoves(const QString& label);

    std::unique_ptr<WindowOps> ops_;
    HostClient& host_;
    QPointer<HostClient> hostAlive_; // the listeners are removed only while the client lives
    QList<int> listenIds_;
    EventBus& bus_;
    Clock& clock_;
    QString entryPage_;
    QList<PopupEntry> entries_;
    // Pending slide steps per window label: a new slide replaces an older
    // one, so two restacks close together never pull a window both ways.
    QHash<QString, QList<int>> moves_;
    bool inited_ = false; // the once-per-layer guard
};

} // namespace brimbell
