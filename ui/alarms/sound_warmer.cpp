// SPDX-License-Identifier: MIT
#include "ui/alarms/sound_warmer.h"

#include "ui/core/clock.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QProcess>
#include <QTimer>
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

int SoundWarmer::warmHere(const QString& resource, int timeoutMs) {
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
    player.setSource(QUrl(resource));
    if (!over)
        loop.exec();
    // Emptied before it goes, as a ring's player is.
    player.setSource(QUrl());
    return result;
}

} // namespace brimbell
