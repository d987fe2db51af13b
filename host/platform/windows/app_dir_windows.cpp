// SPDX-License-Identifier: MIT
#include "host/platform/app_dir.h"

#include <QDir>

namespace brimbell {

QString roamingDataFolder() {
    // The roaming folder (%APPDATA%), not the local one.
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QString() : QDir::cleanPath(appData);
}

void restrictToOwner(const QString&) {
    // The roaming profile folder already belongs to the user alone.
}

} // namespace brimbell
