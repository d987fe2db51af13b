// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell {

// The application identifier, last component of the app data directory.
inline constexpr char16_t appIdentifier[] = u"com.brimbell.app";

// The app data directory: the user's roaming application-data folder joined
// with the application identifier, created with its parents when missing
// (owner-only on Linux). Empty when the roaming folder cannot be resolved,
// so that files land in the working directory. Native separators.
QString appDataDir();

// Per OS: the roaming application-data folder ($XDG_DATA_HOME or
// ~/.local/share on Linux, %APPDATA% on Windows); empty when unknown.
QString roamingDataFolder();

// Per OS: restrict a directory the program created to its owner.
void restrictToOwner(const QString& path);

} // namespace brimbell
