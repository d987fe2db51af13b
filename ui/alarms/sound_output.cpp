// SPDX-License-Identifier: MIT
#include "ui/alarms/sound_output.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPluginLoader>
#include <QUrl>

namespace brimbell {

SoundOutput::SoundOutput(SoundPlugin& plugin, QObject* parent)
    : QObject(parent), plugin_(plugin), player_(plugin.createPlayer(*this)) {
    watch_.setInterval(stallCheckMs);
    connect(&watch_, &QTimer::timeout, this, &SoundOutput::check);
}

// The player goes first, while this (its events) is still whole.
SoundOutput::~SoundOutput() {
    player_.reset();
}

void SoundOutput::setSource(const QUrl& source) {
    source_ = source;
    player_->open(source);
}

void SoundOutput::play() {
    lastPosition_ = -1;
    unmoved_ = 0;
    watch_.start();
    player_->play();
}

void SoundOutput::pause() {
    watch_.stop();
    player_->pause();
}

void SoundOutput::stop() {
    watch_.stop();
    player_->stop();
}

void SoundOutput::onStateChanged(SoundState state) {
    if (state != SoundState::Playing)
        watch_.stop();
    Q_EMIT stateChanged(state);
}

void SoundOutput::onEnded() {
    watch_.stop();
    Q_EMIT ended();
}

void SoundOutput::onFailed(const QString& text) {
    watch_.stop();
    Q_EMIT failed(text);
}

void SoundOutput::check() {
    // Opening and buffering may take a while; only a loaded, playing
    // player is expected to move.
    if (player_->state() != SoundState::Playing || !player_->isLoaded()) {
        lastPosition_ = -1;
        unmoved_ = 0;
        return;
    }
    const qint64 at = player_->position();
    if (at != lastPosition_) {
        lastPosition_ = at;
        unmoved_ = 0;
        return;
    }
    if (++unmoved_ < 2)
        return;
    // Said once: a server that keeps losing the stream would fill the log.
    if (!toldStall_)
        qWarning().noquote() << "[sound] playing" << source_.toString() << "stalled at" << at
                             << "ms; starting it again";
    toldStall_ = true;
    // The old player goes first: its stream is what the server lost.
    player_.reset();
    player_ = plugin_.createPlayer(*this);
    player_->open(source_);
    play();
    Q_EMIT restarted();
}

qint64 SoundOutput::position() const {
    return player_->position();
}

qint64 SoundOutput::duration() const {
    return player_->duration();
}

SoundOutput::State SoundOutput::state() const {
    return player_->state();
}

bool SoundOutput::isLoaded() const {
    return player_->isLoaded();
}

QString SoundOutput::errorString() const {
    return player_->errorString();
}

SoundModule::SoundModule(const QString& folder)
    : folder_(folder.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1String("/../lib/brimbell")
                               : folder) {}

SoundModule::SoundModule(SoundPlugin& plugin) : plugin_(&plugin), tried_(true) {}

QString SoundModule::pluginPath() const {
    return QDir(folder_).absoluteFilePath(QStringLiteral(BRIMBELL_SOUND_PLUGIN));
}

SoundPlugin* SoundModule::plugin() {
    if (tried_)
        return plugin_;
    tried_ = true;
    // The loader keeps the instance for the life of the process.
    QPluginLoader loader(pluginPath());
    plugin_ = qobject_cast<SoundPlugin*>(loader.instance());
    if (!plugin_)
        qWarning().noquote() << "[sound] no sound plugin" << pluginPath()
                             << "alarms ring without sound:" << loader.errorString();
    return plugin_;
}

SoundOutput* SoundModule::createOutput(QObject* parent) {
    SoundPlugin* p = plugin();
    return p ? new SoundOutput(*p, parent) : nullptr;
}

SoundModule& SoundModule::beside() {
    static SoundModule module;
    return module;
}

} // namespace brimbell
