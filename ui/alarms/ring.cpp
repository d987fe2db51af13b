// SPDX-License-Identifier: MIT
#include "ui/alarms/ring.h"

#include "ui/alarms/sound_output.h"

#include <QDebug>
#include <QUrl>

namespace brimbell {

Ring::Ring(int id, const QString& nameKey, const QString& resource, const QString& category, QObject* parent,
           SoundModule* module)
    : QObject(parent), id_(id), nameKey_(nameKey), resource_(resource), category_(category),
      module_(module ? *module : SoundModule::beside()) {}

Ring::~Ring() {
    // The output goes before the ring's own parts, so no news of it arrives
    // half way through.
    delete output_;
    output_ = nullptr;
}

bool Ring::createOutput() {
    if (output_)
        return true;
    output_ = module_.createOutput(this);
    if (!output_)
        return false;
    connect(output_, &SoundOutput::ended, this, [this] {
        // Replay from the event loop rather than inside the player's own
        // notification; and only while still wanted, so a stop() that came
        // in just before the end is not undone by the replay.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!active_ || !output_)
                    return;
                Q_EMIT looped();
                output_->play();
            },
            Qt::QueuedConnection);
    });
    connect(output_, &SoundOutput::failed, this, [this](const QString& text) {
        qWarning().noquote() << "[sound] cannot play" << resource_ << ":" << text;
        // The player stays "playing" a file it cannot read; say what is true.
        active_ = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (output_ && !active_)
                    output_->stop();
            },
            Qt::QueuedConnection);
    });
    output_->setSource(QUrl(resource_));
    return true;
}

void Ring::play() {
    active_ = true;
    SoundPlugin* plugin = module_.plugin();
    // Without the plugin the ring is silent; the popup goes on.
    if (!plugin)
        return;
    // With no sound server there is nowhere to play to; the player still
    // runs, so a server that appears later is used and the popup goes on.
    if (!plugin->hasAudioOutput())
        qWarning().noquote() << "[sound] cannot play" << resource_ << ": no audio output";
    if (!createOutput())
        return;
    // An unreadable file may have failed inside createOutput.
    if (active_)
        output_->play();
}

void Ring::load() {
    createOutput();
}

void Ring::stop() {
    active_ = false;
    if (output_)
        output_->pause();
}

} // namespace brimbell
