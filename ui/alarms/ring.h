// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;

namespace brimbell {

// One built-in sound. Its player is made on the first play and kept for the
// life of the ring (the window's), so a stopped sound continues where it was
// paused; a sound that reached its end starts over, without end, until it is
// stopped.
class Ring : public QObject {
    Q_OBJECT
public:
    // resource: the sound's address, normally "qrc:/sounds/<stem>.mp3".
    Ring(int id, const QString& nameKey, const QString& resource, const QString& category,
         QObject* parent = nullptr);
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
    // Null until the first play().
    QMediaPlayer* player() const { return player_; }

Q_SIGNALS:
    // The file reached its end and starts again.
    void looped();

private:
    void createPlayer();

    int id_;
    QString nameKey_;
    QString resource_;
    QString category_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    bool active_ = false;
};

} // namespace brimbell
