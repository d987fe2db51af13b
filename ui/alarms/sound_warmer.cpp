// SPDX-License-Identifier: MIT
#include "ui/alarms/sound_warmer.h"

#include "ui/alarms/ring.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/core/clock.h"

#include <QMediaPlayer>

namespace brimbell {

namespace {
// A pipeline that has not opened a short file by then will not get warmer.
constexpr qint64 kGiveUpMs = 15000;
} // namespace

SoundWarmer::SoundWarmer(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void SoundWarmer::warmAfter(qint64 delayMs) {
    if (started_)
        return;
    started_ = true;
    clock_.schedule(
        delayMs, [this] { warm(); }, this);
}

void SoundWarmer::warm() {
    ring_ = new Ring(0, QString(), SoundCatalogue::resourceFor(QStringLiteral("frog")), QString(), this);
    ring_->load();
    connect(ring_->player(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia)
                    QMetaObject::invokeMethod(this, &SoundWarmer::finish, Qt::QueuedConnection);
            });
    connect(ring_->player(), &QMediaPlayer::errorOccurred, this,
            [this] { QMetaObject::invokeMethod(this, &SoundWarmer::finish, Qt::QueuedConnection); });
    giveUp_ = clock_.schedule(
        kGiveUpMs, [this] { finish(); }, this);
}

void SoundWarmer::finish() {
    if (done_)
        return;
    done_ = true;
    // No wake-up left behind for an idle program.
    if (giveUp_)
        clock_.cancel(giveUp_);
    giveUp_ = 0;
    // Its own teardown empties the pipeline first (see ~Ring).
    delete ring_;
    Q_EMIT warmed();
}

} // namespace brimbell
