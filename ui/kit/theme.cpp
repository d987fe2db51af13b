// SPDX-License-Identifier: MIT
#include "ui/kit/theme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QSysInfo>

namespace brimbell {

QString Theme::fontFamily()
{
    // Decided at run time so the kit needs no per-platform source.
    if (QSysInfo::productType() == QLatin1String("windows"))
        return QStringLiteral("Microsoft YaHei");
    return QStringLiteral("Noto Sans CJK SC");
}

QFont Theme::font()
{
    QFont f(fontFamily());
    f.setPixelSize(fontPixelSize);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString Theme::styleSheet()
{
    QFile file(QStringLiteral(":/kit/theme.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("[kit] theme style sheet missing from the resources");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void Theme::apply(QApplication& app)
{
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
