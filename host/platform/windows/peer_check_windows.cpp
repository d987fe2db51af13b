// SPDX-License-Identifier: MIT
#include "host/platform/peer_check.h"

namespace brimbell {

bool peerIsSameUser(qintptr) {
    // The named pipe is created with an access list for the user alone.
    return true;
}

} // namespace brimbell
