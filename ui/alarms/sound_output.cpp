// SPDX-License-Identifier: MIT
#include "ui/alarms/sound_output.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPluginLoader>
#include <QUrl>

namespace brimbell {

SoundOutput::SoundOutput(SoundPlugin& plugin, QObject* parent)
    : QObject(parent), player_(plugin.createPlayer(*this)) {}

// The player goes first, while this (its events) is still whole.
SoundOutput::~SoundOutput() {
    player_.reset();
}

void SoundOutput::setSource(const QUrl& source) {
    player_->open(source);
}

void SoundOutput::play() {
    player_->play();
}

void SoundOutput::pause() {
    player_->pause();
}

void SoundOutput::stop() {
    player_->stop();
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
        qWarning().noquote() << "[sound] no sound plugin, alarms ring without sound:" << loader.errorString();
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
