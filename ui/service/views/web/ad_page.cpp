// SPDX-License-Identifier: MIT
#include "ui/service/views/web/ad_page.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace brimbell {

namespace {
// Confines ad pages in layers. The profile switches off abilities of its pages and carries a
// filter that checks the scheme of their resource requests. The page itself checks where its
// frames navigate, and the handlers connected in its constructor answer requests for new windows
// and permissions. The scheme test here serves the filter, the navigation check and the new-window
// handler alike.
bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Sub-resources of an ad may be inline (data:, blob:) or remote; nothing
// may come from this machine's files or the program's own resources.
class AdRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // A list of what may pass, so file: and qrc: are blocked without being named. QUrl keeps
    // schemes in lower case, so plain comparison is enough.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (!isWebScheme(scheme) && scheme != QLatin1String("data") && scheme != QLatin1String("blob") &&
            scheme != QLatin1String("wss") && scheme != QLatin1String("ws"))
            info.block(true);
    }
};
} // namespace

QWebEngineProfile* AdPage::createProfile(QObject* parent) {
    auto* profile = new QWebEngineProfile(parent); // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    // The profile does not take ownership of its interceptor; being its parent is what frees the
    // filter with it.
    profile->setUrlRequestInterceptor(new AdRequestFilter(profile));
    QWebEngineSettings* s = profile->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return profile;
}

bool AdPage::isAllowedNavigation(const QUrl& url, bool isMainFrame) {
    if (isWebScheme(url.scheme()))
        return !url.host().isEmpty();
    // Frames inside an ad may start blank or from inline markup.
    return !isMainFrame && url.scheme() == QLatin1String("about");
}

AdPage::AdPage(QWebEngineProfile* profile, OpenExternal openExternal, QObject* parent)
    : QWebEnginePage(profile, parent), openExternal_(std::move(openExternal)) {
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Not opening it here leaves the page without the window it asked for.
        const QUrl url = request.requestedUrl();
        // Other schemes, such as mailto:, are dropped here and never reach the user's system. The
        // last test matters because calling an empty std::function throws.
        if (isWebScheme(url.scheme()) && !url.host().isEmpty() && openExternal_)
            openExternal_(url);
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                // Answered at once with a refusal, whatever the feature, so the user is not asked.
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
}

// QtWebEngine asks here before it navigates, and false stops it. The type is ignored: links,
// redirects and loads from the program go by one rule.
bool AdPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    return isAllowedNavigation(url, isMainFrame);
}

} // namespace brimbell
