// SPDX-License-Identifier: MIT
#include "host/platform/peer_check.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace brimbell {

// Asks the kernel for the peer's user id and compares it with this process's effective one; a
// failed or odd-sized answer counts as no.
bool peerIsSameUser(qintptr socketDescriptor) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == geteuid();
}

} // namespace brimbell
