// SPDX-License-Identifier: MIT
#pragma once

#include "host/platform/url_opener.h"

#include <memory>

namespace brimbell {

// The system's default handler through QDesktopServices. It lives with the
// shell because it needs QtGui; the commands below only know UrlOpener.
std::unique_ptr<UrlOpener> createPlatformUrlOpener();

} // namespace brimbell
