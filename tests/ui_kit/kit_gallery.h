// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>

namespace brimbell {

class MessageCatalogue;

// Takes one picture of the gallery under its name; false when it could not.
using KitPictureSink = std::function<bool(const QPixmap& picture, const QString& name)>;

// Builds every kit widget in a few typical scenes and hands each picture to
// sink. Answers the names it took.
QStringList paintKitGallery(MessageCatalogue& catalogue, const KitPictureSink& sink);

// The same pictures as PNGs in dir (made when missing). Answers the files written.
QStringList writeKitGallery(const QString& dir, MessageCatalogue& catalogue);

} // namespace brimbell
