// SPDX-License-Identifier: MIT
#include "host/platform/app_dir.h"
#include "host/platform/instance_names.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace brimbell {

InstanceNames instanceNames(const QString& key) {
    // The user's runtime directory is private to the user (0700), so no
    // other user can take the socket's name or reach it; the app data
    // directory is the private fallback.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = appDataDir();
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QString base = QDir(dir).filePath(u"brimbell-" % key);
    return {base + u".lock", base + u".sock"};
}

} // namespace brimbell
