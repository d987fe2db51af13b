// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

namespace brimbell {

// The message catalogue of one UI layer: keys are the simplified-Chinese
// texts; "zh-CN" maps each key to itself, "zh-TW" to its traditional form.
// A key without an entry comes back unchanged. Named placeholders ({col},
// {name}, {actual}, {time}) are filled after translation.
class MessageCatalogue : public QObject {
    Q_OBJECT
public:
    explicit MessageCatalogue(const QString& language = QStringLiteral("zh-CN"), QObject* parent = nullptr);

    QString t(const QString& key, const QHash<QString, QString>& named = {}) const;
    QString language() const { return language_; }
    void setLanguage(const QString& code);

    // Every key of the catalogue (both languages hold the same keys).
    QStringList keys() const;
    bool hasKey(const QString& key) const;

Q_SIGNALS:
    // Widgets retranslate on this.
    void languageChanged(const QString& code);

private:
    QString language_;
};

} // namespace brimbell
