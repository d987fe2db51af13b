// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"
#include "tests/pictures/pictures.h"
#include "tests/sounds/ring_picker_form.h"
#include "ui/alarms/ring.h"
#include "ui/core/clock.h"
#include "ui/core/local_storage.h"
#include "ui/core/ui_layer.h"
#include "ui/core/views/root_view.h"
#include "ui/kit/drawer.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>

namespace brimbell::pictures {
namespace {

// The ring picker's row and its open panel, and the quit confirmation a
// window without its own question falls back to.
class SmallPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The form starts with ring 12, and the same ring's entry is clicked in the panel, so both
    // pictures show one choice.
    void ringPicker() {
        MessageCatalogue catalogue(QStringLiteral("zh-CN"));
        SoundCatalogue sounds;
        sounds.init();
        test::RingPickerForm f = test::ringPickerForm(sounds, catalogue, QJsonValue(12));
        save(f.window.get(), QStringLiteral("ring_picker_row"));
        f.picker->openPanel();
        Drawer* panel = f.picker->panel();
        QVERIFY(panel);
        // The entry is found by its object name, which RingPicker derives from the ring's id.
        auto* entry = panel->findChild<QAbstractButton*>(RingPicker::entryName(12));
        QVERIFY(entry);
        QTest::mouseClick(entry, Qt::LeftButton);
        // The panel slides in until its right edge meets the drawer's: in a drawer 560 wide, a
        // panel 300 wide comes to rest at x = 260.
        QTRY_COMPARE(panel->panel()->x(), panel->width() - panel->panel()->width());
        save(f.window.get(), QStringLiteral("ring_picker_panel"));
        // Clicking an entry can start its ring, so all of them are stopped before the slot ends.
        for (Ring* r : sounds.getData())
            r->stop();
    }
    // The bridge has just enough commands for the root view: read_setting replies with an empty
    // text, while the other two accept the call and never reply.
    void quitConfirmation() {
        QTemporaryDir dir;
        LocalStorage storage(dir.path());
        ManualClock clock(1'700'000'000'000);
        HostBridge bridge;
        bridge.registerCommand(QStringLiteral("read_setting"), {{QStringLiteral("name"), ArgType::Text}},
                               [](const HostCall&, HostReply reply) { reply(HostResult::ok(QString())); });
        bridge.registerCommand(QStringLiteral("show_main_window"), {}, [](const HostCall&, HostReply) {});
        bridge.registerCommand(QStringLiteral("quit_app"), {}, [](const HostCall&, HostReply) {});
        UiLayer layer(bridge, storage, clock, StartParams::fromQuery(QString()));
        ViewRegistry views;
        views.registerView(ViewRegistry::indexViewName(),
                           [](UiLayer&, QWidget* parent) { return new QWidget(parent); });
        QWidget window;
        // The window owns the root view and is destroyed before the layer and the registry, which
        // are declared earlier.
        new RootView(layer, views, {}, &window);
        window.resize(560, 360);
        window.show();
        bridge.emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
        QMessageBox* box = nullptr;
        // The box may not exist yet after the event, so each poll searches again and assigns the
        // pointer; a null result counts as not ready.
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox*>()) && box->isVisible(), 5000);
        save(box, QStringLiteral("quit-confirmation"));
        // Dismisses the question while the window and layer are still alive.
        box->reject();
    }
};

} // namespace

QObject* smallPictures() {
    return new SmallPictures;
}

} // namespace brimbell::pictures

#include "small_pictures.moc"
