// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace brimbell {

// Window start parameters, read from the query of a window's start address
// ("index.html?type=showAlarm&popup_id=...&data=..."), each value
// percent-decoded once (UTF-8) as a browser would.
struct StartParams {
    QString type;
    QString popupId;
    QString data; // decoded text of the data parameter
    bool hasType = false;
    bool hasPopupId = false;
    bool hasData = false;

    static StartParams fromUrl(const QUrl& address);
    // The same from a query text, with or without its leading '?'.
    static StartParams fromQuery(const QString& query);
    // The main view is chosen for any type other than the popup views.
    bool isMain() const {
        return type != QLatin1String("showAlarm") && type != QLatin1String("showPomodoro") &&
               type != QLatin1String("showMissed");
    }
};

// Percent-encoding of the popup manager: every character other than A-Z a-z
// 0-9 - _ . ! ~ * ' ( ) as %XX of its UTF-8 bytes, upper-case hex.
QString percentEncodeComponent(const QString& text);

} // namespace brimbell
