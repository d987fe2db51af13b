// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>

namespace brimbell {

// The pomodoro timer's way to the popup windows. The main window's popup
// window manager fills it; the timer knows only this.
class PomodoroPopupOpener {
public:
    struct Result {
        QString popupId;
        QString error; // empty on success
        bool ok() const { return error.isEmpty(); }
    };

    virtual ~PomodoroPopupOpener() = default;
    // Opens a pomodoro popup window with the phase data; answers its id at
    // once (the window appears later), or an error.
    virtual Result showPomodoroWindow(const QJsonObject& data) = 0;
    // Closes one pomodoro popup window; done when it returns.
    virtual void destroyPopupWindow(const QString& popupId) = 0;
};

} // namespace brimbell
