// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace brimbell {

// The main window's last inner size, physical pixels (section "main-setting").
struct MainSetting {
    qint32 width = 680;
    qint32 height = 420;
    bool operator==(const MainSetting&) const = default;
};

// The user's preferences (section "render-setting"), in file order.
struct RenderSetting {
    qint32 delayMindMin = 5;
    QString lang = QStringLiteral("zh-CN");
    bool runWithSystem = true;
    bool miniWithRun = false;
    bool turnonAfterEdit = true;
    bool showSidebar = true;
    bool operator==(const RenderSetting&) const = default;
};

} // namespace brimbell
