// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace brimbell {

class Ring;
class SoundModule;

// The sixteen built-in sounds of one window's UI layer. Each window builds
// its own (init once, when its root view is made), so a sound plays in the
// window that started it and ends when that window goes away.
class SoundCatalogue : public QObject {
    Q_OBJECT
public:
    // module: where the rings' players come from; null for the program's own.
    explicit SoundCatalogue(QObject* parent = nullptr, SoundModule* module = nullptr);
    ~SoundCatalogue() override;

    // Builds the rings in catalogue order; a second call does nothing.
    void init();
    bool isInited() const { return inited_; }

    // Stops every ring first when stopOthers, then plays the ring whose id
    // loosely equals id (the number 12 or the text "12"). An id that names
    // no ring (empty, null, 0, 17) plays nothing.
    void play(const QJsonValue& id, bool stopOthers = true);
    void stop(const QJsonValue& id);
    void stopAll();

    // The rings in catalogue order (empty before init).
    QList<Ring*> getData() const { return rings_; }
    // The ring whose id loosely equals id, or null.
    Ring* ring(const QJsonValue& id) const;

    // A ring id held as a number or as digit text, as a number; nothing for
    // anything else (empty text, null, true, a fraction, other text).
    static std::optional<int> looseId(const QJsonValue& id);
    // The groups in picker order, as message catalogue keys.
    static QStringList categories();
    // "qrc:/sounds/<stem>.mp3"
    static QString resourceFor(const QString& stem);

private:
    SoundModule* module_;
    QList<Ring*> rings_;
    bool inited_ = false;
};

} // namespace brimbell
