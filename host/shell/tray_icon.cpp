// SPDX-License-Identifier: MIT
#include "host/shell/tray_icon.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace brimbell {

namespace {

bool isTraditional(const QString& lang) {
    return lang == u"zh-TW";
}

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() {
    if (tray_)
        tray_->hide();
    delete menu_.data();
}

QString TrayIcon::openText(const QString& lang) {
    return isTraditional(lang) ? QStringLiteral("打開") : QStringLiteral("打开");
}

QString TrayIcon::quitText(const QString&) {
    return QStringLiteral("退出");
}

QString TrayIcon::languageFromPayload(const QJsonValue& payload) {
    // The JSON text of the payload, e.g. "\"zh-TW\"" for the text zh-TW.
    QByteArray text = QJsonDocument(QJsonArray{payload}).toJson(QJsonDocument::Compact);
    text = text.mid(1, text.size() - 2);
    QString lang = QString::fromUtf8(text);
    qsizetype begin = 0;
    qsizetype end = lang.size();
    while (begin < end && lang.at(begin) == u'"')
        ++begin;
    while (end > begin && lang.at(end - 1) == u'"')
        --end;
    return lang.mid(begin, end - begin);
}

QMenu* TrayIcon::buildMenu(const QString& lang) {
    auto* menu = new QMenu();
    QAction* open = menu->addAction(openText(lang));
    open->setObjectName(QStringLiteral("open"));
    QAction* quit = menu->addAction(quitText(lang));
    quit->setObjectName(QStringLiteral("quit"));
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { activateItem(action->objectName()); });
    return menu;
}

bool TrayIcon::create(const QString& lang, QString* error) {
    // Made even while no notification area is there (a desktop without one,
    // or a start before the panel): Qt shows the icon once one appears.
    const QIcon icon(QStringLiteral(":/icons/tray-32.png"));
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        *error = QStringLiteral("the tray icon image is missing");
        return false;
    }
    tray_ = std::make_unique<QSystemTrayIcon>(icon);
    tray_->setToolTip(QStringLiteral("Brimbell"));
    menu_ = buildMenu(lang);
    tray_->setContextMenu(menu_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click shows the main window and, as a right click does,
        // opens the menu.
        if (reason != QSystemTrayIcon::Trigger)
            return;
        Q_EMIT showRequested();
        if (!menu_)
            return;
        const QPoint cursor = QCursor::pos();
        const QScreen* screen = QGuiApplication::screenAt(cursor);
        const QRect area = screen ? screen->availableGeometry() : QRect();
        menu_->popup(menuPosition(tray_->geometry(), menu_->sizeHint(), area, cursor));
    });
    tray_->show();
    return true;
}

bool TrayIcon::isAreaAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::setLanguage(const QString& lang) {
    if (!tray_)
        return false;
    QMenu* fresh = buildMenu(lang);
    QMenu* old = menu_;
    tray_->setContextMenu(fresh);
    menu_ = fresh;
    if (old)
        old->deleteLater();
    return true;
}

QPoint TrayIcon::menuPosition(const QRect& icon, const QSize& menuSize, const QRect& screen,
                              const QPoint& cursor) {
    if (!icon.isValid())
        return cursor;
    // Above an icon in the lower half of the screen (a bottom panel), below
    // one in the upper half; left-aligned with it.
    const bool above = !screen.isValid() || icon.center().y() > screen.center().y();
    QPoint at(icon.left(), above ? icon.top() - menuSize.height() : icon.bottom() + 1);
    if (screen.isValid()) {
        at.setX(qBound(screen.left(), at.x(), qMax(screen.left(), screen.right() + 1 - menuSize.width())));
        at.setY(qBound(screen.top(), at.y(), qMax(screen.top(), screen.bottom() + 1 - menuSize.height())));
    }
    return at;
}

void TrayIcon::activateItem(const QString& id) {
    if (id == u"open")
        Q_EMIT showRequested();
    else if (id == u"quit")
        Q_EMIT quitRequested();
}

} // namespace brimbell
