// SPDX-License-Identifier: MIT
#include "host/platform/app_dir.h"

#include <QDir>
#include <QFileInfo>

namespace brimbell {

QString appDataDir() {
    const QString base = roamingDataFolder();
    if (base.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(QDir(base).filePath(QString::fromUtf16(appIdentifier)));
    if (!QFileInfo(path).isDir()) {
        // A failure shows up later when a file in it cannot be written.
        if (QDir().mkpath(path))
            restrictToOwner(path);
    }
    return QDir::toNativeSeparators(path);
}

} // namespace brimbell
