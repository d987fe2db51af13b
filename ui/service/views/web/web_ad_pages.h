// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/views/ad_pages.h"

#include <QObject>

namespace brimbell {

// The ads strip's pages on QtWebEngine: sandboxed AdPage objects in
// QWebEngineViews. The plugin wraps it; tests use it in process.
class WebAdPages : public QObject, public AdPages {
    Q_OBJECT
    Q_INTERFACES(brimbell::AdPages)
public:
    using QObject::QObject;

    QObject* createProfile(QObject* parent) override;
    QWidget* createView(QObject* profile, const QUrl& url, int height, OpenExternal openExternal) override;
};

} // namespace brimbell
