// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>

namespace brimbell {

// Opens the popup window that shows a ringing alarm. The main window's popup
// window manager implements it; the runner only knows this interface.
class AlarmPopupOpener {
public:
    struct Result {
        QString popupId;
        QString error; // empty on success
        bool ok() const { return error.isEmpty(); }
    };

    virtual ~AlarmPopupOpener() = default;
    // Puts the whole record into the popup's start parameters and answers
    // the popup id at once (the window appears later), or an error.
    virtual Result showAlarmWindow(const QJsonObject& record) = 0;
};

} // namespace brimbell
