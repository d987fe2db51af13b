// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell {

// Where the single-instance guard of one user keeps its lock file and its
// local socket. key: a short text that tells apart installations of the
// same user (the app data directory picks it).
struct InstanceNames {
    QString lockFile;   // absolute path
    QString serverName; // QLocalServer name (a socket path on Linux)
};

InstanceNames instanceNames(const QString& key);

} // namespace brimbell
