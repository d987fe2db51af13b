// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace brimbell {

// The program's icon in the notification area with its two-item menu,
// "open" and "quit", in the interface language.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Builds the icon and its menu and shows it; false with the reason when
    // the icon cannot be made. Without a notification area the icon waits
    // for one to appear.
    bool create(const QString& lang, QString* error);
    // Whether a notification area shows the icon now.
    static bool isAreaAvailable();

    QString id() const { return QStringLiteral("main"); }
    QSystemTrayIcon* systemTrayIcon() const { return tray_.get(); }
    QMenu* menu() const { return menu_; }

    // Replaces the menu with one in the given language.
    bool setLanguage(const QString& lang);
    // The language a "tray-language-changed" payload names: its JSON text
    // with the double quotes stripped from both ends.
    static QString languageFromPayload(const QJsonValue& payload);
    static QString openText(const QString& lang);
    static QString quitText(const QString& lang);

    // Top-left of a menu of menuSize opened from the icon at icon (global
    // coordinates): beside the icon, never over it, on the side of the
    // screen's middle, kept inside screen. A null icon rectangle (the
    // platform does not tell) gives the cursor position cursor.
    static QPoint menuPosition(const QRect& icon, const QSize& menuSize, const QRect& screen,
                               const QPoint& cursor);

    // The menu handler, by item identifier ("open", "quit"; others do nothing).
    void activateItem(const QString& id);

Q_SIGNALS:
    // A left click on the icon or the "open" item.
    void showRequested();
    // The "quit" item.
    void quitRequested();

private:
    QMenu* buildMenu(const QString& lang);

    std::unique_ptr<QSystemTrayIcon> tray_;
    QPointer<QMenu> menu_;
};

} // namespace brimbell
