// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace brimbell {

// The largest request body the service takes in. The connection guard
// refuses a longer one from its head; the endpoints never see it.
inline constexpr qint64 maxRequestBodyBytes = 1024 * 1024;

} // namespace brimbell
