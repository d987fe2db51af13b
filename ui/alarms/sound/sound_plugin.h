// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtPlugin>
#include <memory>

class QUrl;

namespace brimbell {

// What the rings need of a media framework, behind plain interfaces so that
// the framework (QtMultimedia, GStreamer and what they bring) lives in a
// plugin, loaded on the first ring, preview or warm-up instead of at exec.
// No QObject crosses the boundary: the program's SoundOutput carries the
// signals, the plugin calls back through SoundEvents.

enum class SoundState { Stopped, Playing, Paused };

// Told on the thread that made the player, never from inside its destructor.
class SoundEvents {
public:
    virtual void onStateChanged(SoundState state) = 0;
    // The source is open and can start at once.
    virtual void onLoaded() = 0;
    // Playing reached the end of the source.
    virtual void onEnded() = 0;
    // The source cannot be played; text says why.
    virtual void onFailed(const QString& text) = 0;

protected:
    ~SoundEvents() = default;
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Opens source; an unreadable one may be told before this returns.
    virtual void open(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Milliseconds; 0 while not known.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual SoundState state() const = 0;
    virtual bool isLoaded() const = 0;
    // Empty while nothing went wrong.
    virtual QString errorString() const = 0;
};

class SoundPlugin {
public:
    virtual ~SoundPlugin() = default;
    // A player with nothing open yet; events must outlive it.
    virtual std::unique_ptr<SoundPlayer> createPlayer(SoundEvents& events) = 0;
    // False when there is no sound server or device to play to.
    virtual bool hasAudioOutput() const = 0;
    // Opens source on this thread's event loop without playing it: 0 once it
    // loaded, 1 when it proved unreadable or took longer than timeoutMs.
    virtual int warm(const QUrl& source, int timeoutMs) = 0;
};

} // namespace brimbell

#define BrimbellSoundPlugin_iid "app.brimbell.SoundPlugin/1"
Q_DECLARE_INTERFACE(brimbell::SoundPlugin, BrimbellSoundPlugin_iid)
