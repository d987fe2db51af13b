// SPDX-License-Identifier: MIT
// Makes the pictures of the views, offscreen and in both languages, from the
// same fixtures as their tests: brimbell-pictures DIR.
#include "tests/lists/lists_harness.h"
#include "tests/pictures/pictures.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace brimbell::pictures {
QString& folder() {
    static QString dir;
    return dir;
}
} // namespace brimbell::pictures

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brimbell-pictures DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Shanghai");
    // The ads' web pages: no network of the engine's own, and (as root, where
    // it cannot start its own) no sandbox of its own either.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-background-networking --disable-component-update --disable-sync");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    // The calendar's pictures start the service built beside this program.
    if (qEnvironmentVariableIsEmpty("BRIMBELL_BINARY_DIR"))
        qputenv("BRIMBELL_BINARY_DIR", QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
                                           .absolutePath()
                                           .toLocal8Bit());
    brimbell::Theme::apply(app);
    QString& dir = brimbell::pictures::folder();
    dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
        return 1;
    }
    int failed = 0;
    const std::unique_ptr<QObject> sets[] = {
        std::unique_ptr<QObject>(brimbell::pictures::mainViewPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::editingPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::listPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::servicePictures()),
        std::unique_ptr<QObject>(brimbell::pictures::popupPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::kitPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::smallPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::coursePictures()),
        std::unique_ptr<QObject>(brimbell::pictures::calendarPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::adsPictures()),
        std::unique_ptr<QObject>(brimbell::pictures::pomodoroPictures()),
    };
    for (const auto& set : sets) {
        char* args[] = {argv[0], nullptr};
        failed += QTest::qExec(set.get(), 1, args);
    }
    std::printf("pictures in %s\n", qPrintable(dir));
    return failed == 0 ? 0 : 1;
}
