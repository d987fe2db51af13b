// SPDX-License-Identifier: MIT
#include "host/platform/app_dir.h"

#include <QFile>
#include <QStandardPaths>

namespace brimbell {

QString roamingDataFolder() {
    // Honours XDG_DATA_HOME (absolute paths only), else ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void restrictToOwner(const QString& path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace brimbell
