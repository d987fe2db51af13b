// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

namespace brimbell::pictures {

// The folder the pictures go to (brimbell-pictures' argument).
QString& folder();

inline void save(QWidget* w, const QString& name) {
    const QPixmap pixmap = w->grab();
    QVERIFY(!pixmap.isNull());
    QVERIFY2(pixmap.save(QDir(folder()).filePath(name + QStringLiteral(".png"))), qPrintable(name));
}

// One set of pictures: a Qt Test object whose slots each make some.
QObject* mainViewPictures();
QObject* editingPictures();
QObject* listPictures();
QObject* servicePictures();
QObject* popupPictures();
QObject* kitPictures();
QObject* smallPictures();
QObject* coursePictures();
QObject* calendarPictures();
QObject* adsPictures();
QObject* pomodoroPictures();

} // namespace brimbell::pictures
