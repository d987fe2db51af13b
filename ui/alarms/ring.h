// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace brimbell {

class SoundModule;
class SoundOutput;

// One built-in sound. Its player is made on the first play and kept for the
// life of the ring (the window's), so a stopped sound continues where it was
// paused; a sound that reached its end starts over, without end, until it is
// stopped. The player comes from the sound plugin, loaded on the first play
// of any ring; without it the ring goes on silent.
class Ring : public QObject {
    Q_OBJECT
public:
    // resource: the sound's address, normally "qrc:/sounds/<stem>.mp3".
    // module: where the player comes from; null for the program's own.
    Ring(int id, const QString& nameKey, const QString& resource, const QString& category,
         QObject* parent = nullptr, SoundModule* module = nullptr);
    ~Ring() override;

    int id() const { return id_; }
    // The name as a message catalogue key; name() is the same text.
    QString nameKey() const { return nameKey_; }
    QString name() const { return nameKey_; }
    QString resource() const { return resource_; }
    // The group, a message catalogue key ("纯音乐", "大自然", "动物").
    QString category() const { return category_; }

    // Starts the sound, or continues it from where it was stopped.
    void play();
    // Pauses without rewinding; nothing when it never played.
    void stop();
    // Makes the player and opens the file without playing it, so a later
    // play() starts at once.
    void load();

    // True between play() and stop(), including the moment between the end
    // of the file and its replay; false again once the file proves unreadable.
    bool isActive() const { return active_; }
    // Null until the first play() or load(), and without a sound plugin.
    SoundOutput* output() const { return output_; }

Q_SIGNALS:
    // The file reached its end and starts again.
    void looped();

private:
    bool createOutput();

    int id_;
    QString nameKey_;
    QString resource_;
    QString category_;
    SoundModule& module_;
    SoundOutput* output_ = nullptr;
    bool active_ = false;
};

} // namespace brimbell
