// SPDX-License-Identifier: MIT
#include "ui/kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPalette>
#include <QSysInfo>
#include <QWidget>

namespace brimbell {

QString Theme::fontFamily(const QString& language) {
    const bool traditional = language == QLatin1String("zh-TW");
    // Decided at run time so the kit needs no per-platform source.
    if (QSysInfo::productType() == QLatin1String("windows"))
        return traditional ? QStringLiteral("Microsoft JhengHei") : QStringLiteral("Microsoft YaHei");
    return traditional ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC");
}

QString Theme::fontFamily() {
    return fontFamily(language_);
}

QFont Theme::font() {
    QFont f(fontFamily());
    f.setPixelSize(fontPixelSize);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont Theme::sizedFont(int pixelSize, QFont::Weight weight) {
    // A default QFont names nothing itself: only what is set here is its own.
    QFont f;
    f.setPixelSize(pixelSize);
    if (weight != QFont::Normal)
        f.setWeight(weight);
    return f;
}

void Theme::setLanguage(QApplication& app, const QString& language) {
    const QString next = language == QLatin1String("zh-TW") ? language : QStringLiteral("zh-CN");
    if (next == language_)
        return;
    language_ = next;
    app.setFont(font());
    // Every widget made before the switch resolves its font again. Under a
    // style sheet Qt does not pass an application font change on to child
    // widgets, so each one is told itself (once per switch: cheap enough).
    QEvent change(QEvent::ApplicationFontChange);
    for (QWidget* w : QApplication::allWidgets())
        QApplication::sendEvent(w, &change);
}

QString Theme::styleSheet() {
    QFile file(QStringLiteral(":/kit/theme.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("[kit] theme style sheet missing from the resources");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void Theme::apply(QApplication& app) {
    app.setFont(font());
    QPalette pal = app.palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::AlternateBase, backgroundSoft);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Button, background);
    pal.setColor(QPalette::Highlight, accent);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, textDisabled);
    pal.setColor(QPalette::ToolTipBase, text);
    pal.setColor(QPalette::ToolTipText, Qt::white);
    pal.setColor(QPalette::Link, accent);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, textDisabled);
    pal.setColor(QPalette::Disabled, QPalette::Text, textDisabled);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, textDisabled);
    app.setPalette(pal);
    app.setStyleSheet(styleSheet());
}

} // namespace brimbell
