// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/sound/sound_plugin.h"

#include <QObject>
#include <QString>
#include <memory>

class QUrl;

namespace brimbell {

// One player of the sound plugin, as the program sees it: the plugin's
// player does the work, this carries its news as signals.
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

Q_SIGNALS:
    void stateChanged(brimbell::SoundState state);
    void loaded();
    // Playing reached the end of the source (once per play()).
    void ended();
    void failed(const QString& text);

private:
    void onStateChanged(SoundState state) override { Q_EMIT stateChanged(state); }
    void onLoaded() override { Q_EMIT loaded(); }
    void onEnded() override { Q_EMIT ended(); }
    void onFailed(const QString& text) override { Q_EMIT failed(text); }

    std::unique_ptr<SoundPlayer> player_;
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
