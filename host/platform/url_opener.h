// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

namespace brimbell {

// Hands an address to the system's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

} // namespace brimbell
