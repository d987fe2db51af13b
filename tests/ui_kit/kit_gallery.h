// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace brimbell {

class MessageCatalogue;

// Builds every kit widget in a few typical scenes and saves each as a PNG
// in dir (made when missing). Answers the files written.
QStringList writeKitGallery(const QString& dir, MessageCatalogue& catalogue);

} // namespace brimbell
