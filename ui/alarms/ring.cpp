// SPDX-License-Identifier: MIT
#include "ui/alarms/ring.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace brimbell {

Ring::Ring(int id, const QString& nameKey, const QString& resource, const QString& category, QObject* parent)
    : QObject(parent), id_(id), nameKey_(nameKey), resource_(resource), category_(category) {}

Ring::~Ring() {
    if (!player_)
        return;
    // Silence before the player goes, so no buffered audio outlives the ring.
    player_->stop();
    // Empty the pipeline while the player is still whole: left to
    // ~QMediaPlayer, Qt 6.4's GStreamer backend removes the decoder's pads
    // after its own part is gone and calls back into it.
    player_->setSource(QUrl());
    delete player_;
    player_ = nullptr;
    delete output_;
    output_ = nullptr;
}

void Ring::createPlayer() {
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia)
            return;
        // Replay from the event loop rather than inside the player's own
        // notification; and only while still wanted, so a stop() that came
        // in just before the end is not undone by the replay.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!active_ || !player_)
                    return;
                Q_EMIT looped();
                player_->play();
            },
            Qt::QueuedConnection);
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        qWarning().noquote() << "[sound] cannot play" << resource_ << ":" << text;
        // The player stays "playing" a file it cannot read; say what is true.
        active_ = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (player_ && !active_)
                    player_->stop();
            },
            Qt::QueuedConnection);
    });
    player_->setSource(QUrl(resource_));
}

void Ring::play() {
    // With no sound server there is nowhere to play to; the player still
    // runs, so a server that appears later is used and the popup goes on.
    if (QMediaDevices::audioOutputs().isEmpty())
        qWarning().noquote() << "[sound] cannot play" << resource_ << ": no audio output";
    if (!player_)
        createPlayer();
    active_ = true;
    player_->play();
}

void Ring::load() {
    if (!player_)
        createPlayer();
}

void Ring::stop() {
    active_ = false;
    if (player_)
        player_->pause();
}

} // namespace brimbell
