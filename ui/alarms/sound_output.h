// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/sound/sound_plugin.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

class QUrl;

namespace brimbell {

// One player of the sound plugin, as the program sees it: the plugin's
// player does the work, this carries its news as signals.
//
// A playing player whose position stops moving is made again and started
// from the beginning: a sound server that loses a starved client's data
// requests (PulseAudio's "Failed to push data into queue" under load)
// leaves its stream silent for good while the player still says "playing",
// and neither a pause nor a seek wakes it.
class SoundOutput : public QObject, private SoundEvents {
    Q_OBJECT
public:
    using State = SoundState;

    explicit SoundOutput(SoundPlugin& plugin, QObject* parent = nullptr);
    ~SoundOutput() override;

    // Opens source; connect first, an unreadable one may fail at once.
    void setSource(const QUrl& source);
    void play();
    void pause();
    void stop();

    qint64 position() const;
    qint64 duration() const;
    State state() const;
    // Open and ready to start at once.
    bool isLoaded() const;
    // Empty while nothing went wrong.
    QString errorString() const;

    // How often a playing player's position is looked at; twice unmoved is a
    // stall. Only while playing, so an idle program has no timer.
    static constexpr int stallCheckMs = 1000;
    void setStallCheckMs(int ms) { watch_.setInterval(ms); }

Q_SIGNALS:
    void stateChanged(brimbell::SoundState state);
    void loaded();
    // Playing reached the end of the source (once per play()).
    void ended();
    void failed(const QString& text);
    // A stalled player was made again and started over.
    void restarted();

private:
    void onStateChanged(SoundState state) override;
    void onLoaded() override { Q_EMIT loaded(); }
    void onEnded() override;
    void onFailed(const QString& text) override;
    void check();

    SoundPlugin& plugin_;
    std::unique_ptr<SoundPlayer> player_;
    QUrl source_;
    QTimer watch_;
    qint64 lastPosition_ = -1;
    int unmoved_ = 0;
    bool toldStall_ = false;
};

// Where the program finds its sound plugin, loaded the first time a sound is
// wanted. Without the plugin the program goes on silent: rings still show
// their popups, and the log says why once.
class SoundModule {
public:
    // folder: where the plugin file is; empty for ../lib/brimbell beside the
    // program, in the build tree as once installed.
    explicit SoundModule(const QString& folder = QString());
    // A plugin at hand (tests link the implementation directly).
    explicit SoundModule(SoundPlugin& plugin);

    // The plugin, loaded on the first call; null when it cannot be loaded.
    SoundPlugin* plugin();
    // A new output, or null without a plugin.
    SoundOutput* createOutput(QObject* parent);
    // The folder's file path of the plugin.
    QString pluginPath() const;

    // The program's own: the plugin is loaded into the process once, so the
    // news of its absence is given once too, whichever window asks first.
    static SoundModule& beside();

private:
    QString folder_;
    SoundPlugin* plugin_ = nullptr;
    bool tried_ = false;
};

} // namespace brimbell
