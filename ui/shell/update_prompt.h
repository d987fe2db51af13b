// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/dialog.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace brimbell {

class HostClient;
class MessageCatalogue;
class Requester;

// The version check of the main window: asks the service once whether a
// newer version exists and, if so, shows the modal "升级" prompt whose one
// button opens the download page in the user's browser. A forced update
// cannot be dismissed.
class UpdatePrompt : public QObject {
    Q_OBJECT
public:
    UpdatePrompt(QWidget* host, Requester& requester, HostClient& hostClient, MessageCatalogue& catalogue,
                 QObject* parent = nullptr);

    static QString programVersion();
    // "win32" when the platform text contains "Win", "darwin" when it
    // contains "Mac", else "linux".
    static QString platformName(const QString& platformText);
    // This machine's platform text ("Win32", "MacIntel" or "Linux ...").
    static QString platformText();
    // The request path with its query, for this machine.
    static QString checkPath();

    // Whether update information (the answer's data) calls for the prompt:
    // an http(s) download page and a newest version above ours.
    static bool shouldPrompt(const QString& version, const QJsonObject& info);

    // Sends the check; call once, when the main view is made.
    void check();

    QJsonObject info() const { return info_; }
    bool isForced() const;
    // The prompt while it exists (null before it is shown and once a
    // normal prompt has closed).
    Dialog* dialog() const { return dialog_; }

Q_SIGNALS:
    // The check has finished; prompted tells whether the prompt opened.
    void checked(bool prompted);

private:
    void show();

    QPointer<QWidget> host_;
    Requester& requester_;
    HostClient& hostClient_;
    MessageCatalogue& catalogue_;
    QJsonObject info_;
    QPointer<Dialog> dialog_;
};

} // namespace brimbell
