// SPDX-License-Identifier: MIT
#include "tests/pictures/pictures.h"
#include "tests/shell/main_view_fixture.h"
#include "ui/core/local_storage.h"
#include "ui/shell/settings_drawer.h"

#include <QRadioButton>
#include <QTemporaryDir>

using namespace brimbell;

namespace brimbell::pictures {
namespace {

// The main view and its settings drawer in both languages, at the usual and
// at the smallest window size.
class MainViewPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One window is carried through all four pictures, so the order matters: the language switched
    // in the drawer stays in force for the last picture, taken after the drawer is closed.
    void mainViewAndSettings() {
        QTemporaryDir dir;
        LocalStorage storage(dir.path());
        test::FakeHost host;
        SystemClock clock;
        // Declared last so that it is destroyed before the host, storage and clock it was given.
        test::Window w(host, storage, clock);
        w.view->resize(760, 460);
        save(w.view.get(), QStringLiteral("main-view-zh-CN"));
        // With no animation time the drawer needs no waiting before it is grabbed.
        w.view->settingsDrawer()->setAnimationDuration(0);
        w.view->settingsDrawer()->showDrawer();
        save(w.view.get(), QStringLiteral("settings-zh-CN"));
        // click() runs the button's handlers before it returns, so the next picture is already in
        // the other language.
        w.view->settingsDrawer()->traditionalButton()->click();
        save(w.view.get(), QStringLiteral("settings-zh-TW"));
        w.view->settingsDrawer()->closeDrawer();
        w.view->resize(560, 360);
        save(w.view.get(), QStringLiteral("main-view-min-zh-TW"));
    }
};

} // namespace

QObject* mainViewPictures() {
    return new MainViewPictures;
}

} // namespace brimbell::pictures

#include "main_view_pictures.moc"
