// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace brimbell {

// The kit's line icons (resources/icons/*.svg, drawn in "currentColor"),
// rendered in any colour so one file serves every state.
namespace Icons {
// Names of the tintable icons: "menu", "paper-plane", "hammer", "clock",
// "close", "plus", "trash", "pencil", "more", "check", "arrow-right",
// "refresh", "alarm", "calendar", "week-grid", "tomato", "success",
// "warning", "error", "chevron-left", "chevron-right".
QStringList names();
bool exists(const QString& name);
// The icon at a logical size in one colour; a null pixmap for an
// unknown name.
QPixmap pixmap(const QString& name, QSize size, const QColor& color, qreal devicePixelRatio = 1.0);
// An icon whose normal, hover (Active), selected and disabled modes get
// their own tint.
QIcon icon(const QString& name, const QColor& normal, const QColor& active = QColor(),
           const QColor& selected = QColor(), const QColor& disabled = QColor());
} // namespace Icons

} // namespace brimbell
