// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;

namespace brimbell {

class Clock;
class SoundModule;

// Brings the media pipeline's files up once, at idle after start, in a
// short-lived child process that opens a built-in sound and plays nothing:
// the plugin registry is then written and the plugins are in the file cache,
// so the first ring of the day starts as promptly as the next. The child
// goes when done, and with it the pipeline's memory and its threads (two
// sound server mainloops and a device monitor), which an idle program would
// otherwise keep for good.
class SoundWarmer : public QObject {
    Q_OBJECT
public:
    // The argument that makes this executable run warmHere() and exit.
    static constexpr char warmArgument[] = "--warm-sound";

    explicit SoundWarmer(Clock& clock, QObject* parent = nullptr);
    ~SoundWarmer() override;

    // What runs the warm-up; normally this executable with warmArgument.
    void setProgram(const QString& program, const QStringList& arguments);
    // Starts warming after delayMs; a second call does nothing.
    void warmAfter(qint64 delayMs);
    // True while the child runs.
    bool isWarming() const;

    // The child's side: loads the sound plugin of module (null: the
    // program's own), opens resource on this thread's event loop and returns
    // 0 once it loaded, 1 when it proved unreadable, took longer than
    // timeoutMs or there is no plugin.
    static int warmHere(const QString& resource, int timeoutMs, SoundModule* module = nullptr);

Q_SIGNALS:
    // The child finished (or failed to start, or took too long).
    void warmed();

private:
    void warm();
    void finish();

    Clock& clock_;
    QString program_;
    QStringList arguments_;
    QPointer<QProcess> process_;
    int giveUp_ = 0;
    bool started_ = false;
    bool done_ = false;
};

} // namespace brimbell
