// SPDX-License-Identifier: MIT
#pragma once

// A window with a drawer open, holding a form with one ring picker: the
// editors' arrangement, for the picker's tests and its pictures.

#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/drawer.h"

#include <QJsonValue>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace brimbell::test {

struct RingPickerForm {
    std::unique_ptr<QWidget> window;
    Drawer* drawer = nullptr;
    RingPicker* picker = nullptr;
};

inline RingPickerForm ringPickerForm(SoundCatalogue& sounds, MessageCatalogue& catalogue,
                                     const QJsonValue& value) {
    RingPickerForm f;
    f.window = std::make_unique<QWidget>();
    f.window->resize(760, 520);
    f.drawer = new Drawer(f.window.get(), catalogue);
    f.drawer->setAnimationDuration(0);
    f.drawer->setTitle(QStringLiteral("添加闹钟"));
    f.drawer->setWidthPx(420);
    auto* label = new QLabel(catalogue.t(QStringLiteral("铃声：")));
    f.drawer->bodyLayout()->addWidget(label);
    f.picker = new RingPicker(sounds, catalogue);
    f.picker->setValue(value);
    f.drawer->bodyLayout()->addWidget(f.picker);
    f.drawer->bodyLayout()->addStretch(1);
    f.window->show();
    f.drawer->openDrawer();
    return f;
}

} // namespace brimbell::test
