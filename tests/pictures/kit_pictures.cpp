// SPDX-License-Identifier: MIT
#include "tests/pictures/pictures.h"
#include "tests/ui_kit/kit_gallery.h"
#include "ui/core/message_catalogue.h"

namespace brimbell::pictures {
namespace {

// Every kit widget in its typical scenes (tests/ui_kit/kit_gallery.cpp).
class KitPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gallery() {
        MessageCatalogue catalogue;
        const QString dir = QDir(folder()).filePath(QStringLiteral("kit"));
        QVERIFY(!writeKitGallery(dir, catalogue).isEmpty());
    }
};

} // namespace

QObject* kitPictures() {
    return new KitPictures;
}

} // namespace brimbell::pictures

#include "kit_pictures.moc"
