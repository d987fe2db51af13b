// SPDX-License-Identifier: MIT
#include "host/shell/desktop_url_opener.h"

#include <QDesktopServices>

namespace brimbell {

namespace {

// Passes the address to QDesktopServices, whose answer tells whether the handover worked, not
// whether the page or program then opened.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::unique_ptr<UrlOpener> createPlatformUrlOpener() {
    return std::make_unique<DesktopUrlOpener>();
}

} // namespace brimbell
