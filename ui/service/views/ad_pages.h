// SPDX-License-Identifier: MIT
#pragma once

#include <QtPlugin>
#include <functional>

class QObject;
class QUrl;
class QWidget;

namespace brimbell {

// What the ads strip needs of a web engine, behind an interface so that the
// engine (a hundred megabytes of libraries and an OpenGL context) lives in a
// plugin, loaded only once the service has named pages to show.
class AdPages {
public:
    using OpenExternal = std::function<void(const QUrl&)>;

    virtual ~AdPages() = default;
    // A sandboxed, off-the-record profile; the views made on it must go first.
    virtual QObject* createProfile(QObject* parent) = 0;
    // A view of `url` on `profile`, not yet parented. A page asking for a new
    // window gets its address passed to `openExternal` instead.
    virtual QWidget* createView(QObject* profile, const QUrl& url, int height, OpenExternal openExternal) = 0;
};

} // namespace brimbell

#define BrimbellAdPages_iid "app.brimbell.AdPages/1"
Q_DECLARE_INTERFACE(brimbell::AdPages, BrimbellAdPages_iid)
