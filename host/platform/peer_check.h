// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace brimbell {

// Whether the process at the other end of a connected local socket runs as
// the same user as this one. Used on top of the socket's own access rights.
bool peerIsSameUser(qintptr socketDescriptor);

} // namespace brimbell
