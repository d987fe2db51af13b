// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

namespace brimbell {

// How a top-level window is made. Sizes are logical (device-independent) pixels.
// Plain data, so the layers that only ask for windows need no widgets.
struct WindowDefinition {
    QString label;
    QUrl startAddress; // the entry page with the window start parameters in its query
    QString title = QStringLiteral("Brimbell");
    QSize innerSize{760, 460};
    QSize minimumSize{100, 100};
    bool resizable = true;
    bool decorations = false; // system frame and title bar
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool visible = false;
};

} // namespace brimbell
