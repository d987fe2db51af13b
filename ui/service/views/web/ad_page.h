// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

class QWebEngineProfile;

namespace brimbell {

// A remote page of the ads strip, kept in a sandbox: only http(s)
// navigation, nothing from local files, no downloads, no device or screen
// permissions, no pop-ups of its own and no bridge into the program. A page
// asking for a new window (a link with a target) gets its address opened in
// the user's browser instead.
class AdPage : public QWebEnginePage {
    Q_OBJECT
public:
    using OpenExternal = std::function<void(const QUrl&)>;

    AdPage(QWebEngineProfile* profile, OpenExternal openExternal, QObject* parent = nullptr);

    // An off-the-record profile with the sandbox's settings; nothing of it
    // reaches the disk. Pages must go before it.
    static QWebEngineProfile* createProfile(QObject* parent);
    static bool isAllowedNavigation(const QUrl& url, bool isMainFrame);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    OpenExternal openExternal_;
};

} // namespace brimbell
