// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/sound/sound_plugin.h"

#include <QObject>

namespace brimbell {

// The sound plugin on QtMultimedia: a QMediaPlayer with its QAudioOutput per
// player. The module adds only its entry point; tests link this directly.
class MediaSoundPlugin : public QObject, public SoundPlugin {
    Q_OBJECT
    Q_INTERFACES(brimbell::SoundPlugin)
public:
    using QObject::QObject;

    std::unique_ptr<SoundPlayer> createPlayer(SoundEvents& events) override;
    bool hasAudioOutput() const override;
    int warm(const QUrl& source, int timeoutMs) override;
};

} // namespace brimbell
