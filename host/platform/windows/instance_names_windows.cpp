// SPDX-License-Identifier: MIT
#include "host/platform/instance_names.h"

#include <QDir>
#include <QStandardPaths>

namespace brimbell {

InstanceNames instanceNames(const QString& key) {
    // Named pipes live in one namespace for the whole machine: the key (made
    // from the user's own folder) keeps users apart, and the pipe's access
    // list admits only its owner.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return {QDir(dir).filePath(u"brimbell-" % key % u".lock"), u"brimbell-" % key};
}

} // namespace brimbell
