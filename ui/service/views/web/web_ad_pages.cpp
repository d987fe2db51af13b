// SPDX-License-Identifier: MIT
#include "ui/service/views/web/web_ad_pages.h"

#include "ui/service/views/web/ad_page.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

namespace brimbell {

// Puts an AdPage into a web view for the strip; the caller makes the profile first and passes it
// in with each view.
QObject* WebAdPages::createProfile(QObject* parent) {
    return AdPage::createProfile(parent);
}

QWidget* WebAdPages::createView(QObject* profile, const QUrl& url, int height, OpenExternal openExternal) {
    auto* webProfile = qobject_cast<QWebEngineProfile*>(profile);
    // Null, or an object of another type, gives no view.
    if (!webProfile)
        return nullptr;
    auto* view = new QWebEngineView;
    // The view is the page's parent, so deleting the view before the profile keeps the order the
    // page needs.
    view->setPage(new AdPage(webProfile, std::move(openExternal), view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setFixedHeight(height);
    view->load(url);
    return view;
}

} // namespace brimbell
