// SPDX-License-Identifier: MIT
#include "ui/alarms/sound_warmer.h"

#include "ui/alarms/sound_output.h"
#include "ui/core/clock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>

namespace brimbell {

namespace {
// A pipeline that has not opened a short file by then will not get warmer.
constexpr qint64 giveUpMs = 15000;
} // namespace

SoundWarmer::SoundWarmer(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock),
      program_(QCoreApplication::applicationFilePath()), arguments_{QString::fromLatin1(warmArgument)} {}

SoundWarmer::~SoundWarmer() {
    if (giveUp_)
        clock_.cancel(giveUp_);
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(1000);
    }
}

void SoundWarmer::setProgram(const QString& program, const QStringList& arguments) {
    program_ = program;
    arguments_ = arguments;
}

bool SoundWarmer::isWarming() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

void SoundWarmer::warmAfter(qint64 delayMs) {
    if (started_)
        return;
    started_ = true;
    clock_.schedule(
        delayMs, [this] { warm(); }, this);
}

void SoundWarmer::warm() {
    process_ = new QProcess(this);
    // Its output is the media framework's chatter, of no use here.
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this, [this] { finish(); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    giveUp_ = clock_.schedule(
        giveUpMs,
        [this] {
            giveUp_ = 0;
            finish();
        },
        this);
    process_->start(program_, arguments_);
}

void SoundWarmer::finish() {
    if (done_)
        return;
    done_ = true;
    // No wake-up left behind for an idle program.
    if (giveUp_)
        clock_.cancel(giveUp_);
    giveUp_ = 0;
    if (process_) {
        QProcess* process = process_;
        process_ = nullptr;
        if (process->state() != QProcess::NotRunning) {
            process->disconnect(this);
            process->kill();
            process->waitForFinished(1000);
        }
        process->deleteLater();
    }
    Q_EMIT warmed();
}

int SoundWarmer::warmHere(const QString& resource, int timeoutMs, SoundModule* module) {
    // The plugin is loaded here, in the child, so its libraries come into the
    // file cache without staying in the program.
    SoundPlugin* plugin = (module ? *module : SoundModule::beside()).plugin();
    return plugin ? plugin->warm(QUrl(resource), timeoutMs) : 1;
}

} // namespace brimbell
