// SPDX-License-Identifier: MIT
#pragma once

namespace brimbell {

// Host log lines without decoration, one per message and flushed at once:
// debug and info to standard output, warnings and worse to standard error.
void installHostMessageHandler();

} // namespace brimbell
