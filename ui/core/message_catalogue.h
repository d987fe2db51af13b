// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace brimbell {

// The message catalogue of one UI layer: keys are the simplified-Chinese
// texts; "zh-CN" maps each key to itself, "zh-TW" to its traditional form.
// A key without an entry comes back unchanged. Named placeholders ({col},
// {name}, {actual}, {time}) are filled after translation.
//
// Each catalogue holds its own translator (nothing is installed app-wide),
// so windows never disturb each other. Only the main window's catalogue
// also installs Qt's own translations on the application
// (setInstallsQtTranslations), which is app-wide by nature.
class MessageCatalogue : public QObject {
    Q_OBJECT
public:
    explicit MessageCatalogue(const QString& language = QStringLiteral("zh-CN"), QObject* parent = nullptr);
    ~MessageCatalogue() override;

    QString t(const QString& key, const QHash<QString, QString>& named = {}) const;
    QString language() const { return language_; }
    // The locale of the language (Chinese, simplified script in China or
    // traditional script in Taiwan). Qt widgets that take their texts from
    // a locale rather than a translation (QCalendarWidget's month and day
    // names) need setLocale(catalogue.locale()) on languageChanged.
    QLocale locale() const;
    // "zh-CN" or "zh-TW"; any other code falls back to "zh-CN" with a warning.
    // A change logs the "[i18n]" lines and emits languageChanged; setting the
    // language in force again does nothing.
    void setLanguage(const QString& code);

    // Keeps Qt's translations (qtbase_zh_CN / qtbase_zh_TW) installed on the
    // application in this catalogue's language. For the main window only.
    void setInstallsQtTranslations(bool on);
    bool installsQtTranslations() const { return installsQtTranslations_; }

    // Every key of the catalogue (both languages hold the same keys).
    QStringList keys() const;
    bool hasKey(const QString& key) const;
    // The base keys (context "Catalogue") and the extra features' keys
    // (context "CatalogueExtra"), apart.
    static const QStringList& baseKeys();
    static const QStringList& extraKeys();

Q_SIGNALS:
    // Widgets retranslate on this.
    void languageChanged(const QString& code);

private:
    void loadTranslator();
    void loadQtTranslator();

    QString language_;
    QTranslator translator_;
    bool translatorLoaded_ = false;
    QTranslator qtTranslator_;
    bool installsQtTranslations_ = false;
    bool qtTranslatorInstalled_ = false;
};

} // namespace brimbell
