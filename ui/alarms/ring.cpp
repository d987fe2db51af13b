// SPDX-License-Identifier: MIT
#include "ui/alarms/ring.h"

#include <QAudioOutput>
#include <QDebug>
#include <QMediaPlayer>

namespace brimbell {

Ring::Ring(int id, const QString& nameKey, const QString& resource, const QString& category, QObject* parent)
    : QObject(parent), id_(id), nameKey_(nameKey), resource_(resource), category_(category) {}

Ring::~Ring() {
    // Silence before the player goes, so no buffered audio outlives the ring.
    if (player_)
        player_->stop();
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
    if (!player_)
        createPlayer();
    active_ = true;
    player_->play();
}

void Ring::stop() {
    active_ = false;
    if (player_)
        player_->pause();
}

} // namespace brimbell
