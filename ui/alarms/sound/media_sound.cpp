// SPDX-License-Identifier: MIT
#include "ui/alarms/sound/media_sound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace brimbell {

namespace {

SoundState stateOf(QMediaPlayer::PlaybackState state) {
    switch (state) {
    case QMediaPlayer::PlayingState:
        return SoundState::Playing;
    case QMediaPlayer::PausedState:
        return SoundState::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return SoundState::Stopped;
}

class MediaSoundPlayer final : public SoundPlayer {
public:
    explicit MediaSoundPlayer(SoundEvents& events);
    ~MediaSoundPlayer() override;

    void open(const QUrl& source) override { player_.setSource(source); }
    void play() override;
    void pause() override;
    void stop() override;
    qint64 position() const override { return player_.position(); }
    qint64 duration() const override { return player_.duration(); }
    SoundState state() const override { return stateOf(player_.playbackState()); }
    bool isLoaded() const override;
    QString errorString() const override;

private:
    void reachedEnd();

    SoundEvents& events_;
    // The receiver of the player's signals, so they can be cut off alone.
    QObject context_;
    QAudioOutput output_;
    QMediaPlayer player_;
    // Between play() and the end (or a pause or stop): an end is told once.
    bool playing_ = false;
};

MediaSoundPlayer::MediaSoundPlayer(SoundEvents& events) : events_(events) {
    player_.setAudioOutput(&output_);
    QObject::connect(
        &player_, &QMediaPlayer::playbackStateChanged, &context_, [this](QMediaPlayer::PlaybackState state) {
            events_.onStateChanged(stateOf(state));
            // A replayed file that ends again may stay "at the end of
            // media" all along, so its second end brings no status
            // change: the stop that comes with it is the sign.
            if (state == QMediaPlayer::StoppedState && player_.mediaStatus() == QMediaPlayer::EndOfMedia)
                reachedEnd();
        });
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_,
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::LoadedMedia)
                             events_.onLoaded();
                         else if (status == QMediaPlayer::EndOfMedia)
                             reachedEnd();
                     });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &context_,
                     [this](QMediaPlayer::Error, const QString& text) {
                         playing_ = false;
                         events_.onFailed(text.isEmpty() ? QStringLiteral("unreadable") : text);
                     });
}

MediaSoundPlayer::~MediaSoundPlayer() {
    // Nothing told back while going.
    QObject::disconnect(&player_, nullptr, &context_, nullptr);
    // Silence first, so no buffered audio outlives the player.
    player_.stop();
    // Empty the pipeline while the player is still whole: left to
    // ~QMediaPlayer, Qt 6.4's GStreamer backend removes the decoder's pads
    // after its own part is gone and calls back into it.
    player_.setSource(QUrl());
}

void MediaSoundPlayer::play() {
    playing_ = true;
    player_.play();
}

void MediaSoundPlayer::pause() {
    playing_ = false;
    player_.pause();
}

void MediaSoundPlayer::stop() {
    playing_ = false;
    player_.stop();
}

bool MediaSoundPlayer::isLoaded() const {
    switch (player_.mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return true;
    default:
        return false;
    }
}

QString MediaSoundPlayer::errorString() const {
    if (player_.error() == QMediaPlayer::NoError)
        return QString();
    return player_.errorString().isEmpty() ? QStringLiteral("unreadable") : player_.errorString();
}

void MediaSoundPlayer::reachedEnd() {
    if (!playing_)
        return;
    playing_ = false;
    events_.onEnded();
}

} // namespace

std::unique_ptr<SoundPlayer> MediaSoundPlugin::createPlayer(SoundEvents& events) {
    return std::make_unique<MediaSoundPlayer>(events);
}

bool MediaSoundPlugin::hasAudioOutput() const {
    return !QMediaDevices::audioOutputs().isEmpty();
}

int MediaSoundPlugin::warm(const QUrl& source, int timeoutMs) {
    QEventLoop loop;
    int result = 1;
    bool over = false;
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    // An unreadable source may be told inside setSource, before the loop runs.
    const auto end = [&loop, &result, &over](int code) {
        result = code;
        over = true;
        loop.quit();
    };
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop,
                     [&end](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::LoadedMedia)
                             end(0);
                         else if (status == QMediaPlayer::InvalidMedia)
                             end(1);
                     });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&end] { end(1); });
    QTimer::singleShot(timeoutMs, &loop, [&end] { end(1); });
    player.setSource(source);
    if (!over)
        loop.exec();
    // Emptied before it goes, as a ring's player is.
    player.setSource(QUrl());
    return result;
}

} // namespace brimbell
