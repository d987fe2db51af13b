// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace brimbell {

class HostClient;

// The six render settings of one UI layer. Loaded from the host by
// readConfig(); every change is noticed, batched to one notification per
// event-loop step and, once loaded, saved through write_setting.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    explicit SettingsStore(HostClient& host, QObject* parent = nullptr);

    // Keys in their fixed order: delayMindMin, lang, runWithSystem,
    // miniWithRun, turnonAfterEdit, showSidebar.
    static const QStringList& keys();

    QJsonValue get(const QString& key) const;
    // Only the six keys, each with its own JSON type (delayMindMin a signed
    // 32-bit integer, lang a text, the rest booleans); anything else is
    // refused with a warning and false, because the host could not store it.
    bool set(const QString& key, const QJsonValue& value);

    int delayMindMin() const; // as stored (0 or missing reads as 0; callers apply their default)
    QString lang() const;
    bool runWithSystem() const;
    bool miniWithRun() const;
    bool turnonAfterEdit() const;
    bool showSidebar() const;

    bool isLoaded() const { return isLoaded_; }
    QJsonObject toJson() const;
    // The text saveConfig sends: one tab per level, keys in their order.
    QString toIndentedText() const;

    void readConfig();
    void saveConfig();

Q_SIGNALS:
    // Emitted at once for every key whose value changed.
    void valueChanged(const QString& key, const QJsonValue& value);
    // The batched notification: once per event-loop step with changes.
    void changed();
    void loaded();

private:
    void scheduleNotify();
    HostClient& host_;
    QJsonObject values_;
    bool isLoaded_ = false;
    bool readStarted_ = false;
    bool notifyPending_ = false;
};

} // namespace brimbell
